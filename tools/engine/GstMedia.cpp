/*
 * Uses GStreamer inside this process to name missing elements, to examine a source's streams, and
 * to play a pipeline to its end. Each of these entry points first makes sure the library is
 * initialised. The two that wait do so in steps of about 50 ms, so a stop request or a time limit
 * is noticed soon, and both report through ProbeOutcome, with a text in *error when they fail.
 * What is learned about a source is copied into plain strings and numbers before the GStreamer
 * objects are released. Each path out gives back the references it took.
 */
#include "GstMedia.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

void InitGst() {
    static std::once_flag once;
    // Callers on several threads may arrive together; call_once makes the others wait until
    // gst_init has returned.
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // What GStreamer keeps for the life of the process is given back before the end, so a
        // leak check at exit sees only what this program lost.
        std::atexit([] { gst_deinit(); });
    });
}

// Copies the text, so the caller can free e straight afterwards, and still has to.
std::string Message(const GError* e, const char* otherwise) {
    return e != nullptr && e->message != nullptr ? e->message : otherwise;
}

// Integer and text fields of a caps structure, as text.
gboolean CopyField(GQuark name, const GValue* value, gpointer out) {
    auto& fields = *static_cast<std::map<std::string, std::string, std::less<>>*>(out);
    std::string text;
    if (G_VALUE_HOLDS_INT(value)) {
        text = std::to_string(g_value_get_int(value));
    } else if (G_VALUE_HOLDS_UINT(value)) {
        text = std::to_string(g_value_get_uint(value));
    } else if (G_VALUE_HOLDS_STRING(value) && g_value_get_string(value) != nullptr) {
        text = g_value_get_string(value);
    } else {
        // TRUE keeps gst_structure_foreach going, where FALSE would end the walk. A field of
        // another type, such as a fraction, is left out and the ones behind it are still read.
        return TRUE;
    }
    fields.emplace(g_quark_to_string(name), std::move(text));
    return TRUE;
}

// GStreamer hands out an allocated copy of the tag, which is freed here once the string holds its
// own. A missing list or tag gives empty text.
std::string TagText(const GstTagList* tags, const char* tag) {
    gchar* value = nullptr;
    if (tags == nullptr || !gst_tag_list_get_string(tags, tag, &value)) {
        return {};
    }
    std::string text = value != nullptr ? value : "";
    g_free(value);
    return text;
}

// Expects a video, audio or subtitle stream: whatever is not video or audio is cast to subtitle
// info in the last branch. ReadSource filters for this.
void ReadStream(GstDiscovererStreamInfo* info, DiscoveredStream* s) {
    s->number = gst_discoverer_stream_info_get_stream_number(info);
    // The caps come with a reference of their own. The name and fields belong to the structure
    // inside, so they must be copied before the unref below.
    if (GstCaps* caps = gst_discoverer_stream_info_get_caps(info)) {
        if (gst_caps_get_size(caps) > 0) {
            const GstStructure* structure = gst_caps_get_structure(caps, 0);
            s->media = gst_structure_get_name(structure);
            gst_structure_foreach(structure, CopyField, &s->fields);
        }
        gst_caps_unref(caps);
    }
    // The tag list stays the property of the stream info and is not released here.
    const GstTagList* tags = gst_discoverer_stream_info_get_tags(info);
    s->title = TagText(tags, GST_TAG_TITLE);
    s->language = TagText(tags, GST_TAG_LANGUAGE_CODE);
    const char* language = nullptr;
    if (GST_IS_DISCOVERER_VIDEO_INFO(info)) {
        auto* v = GST_DISCOVERER_VIDEO_INFO(info);
        s->type = DiscoveredStream::Type::Video;
        s->width = static_cast<int>(gst_discoverer_video_info_get_width(v));
        s->height = static_cast<int>(gst_discoverer_video_info_get_height(v));
        const guint num = gst_discoverer_video_info_get_framerate_num(v);
        const guint den = gst_discoverer_video_info_get_framerate_denom(v);
        // 30000/1001 gives about 29.97; a denominator of 0 gives 0.
        s->frameRate = den > 0 ? static_cast<double>(num) / den : 0;
        s->bitrate = static_cast<int>(gst_discoverer_video_info_get_bitrate(v));
    } else if (GST_IS_DISCOVERER_AUDIO_INFO(info)) {
        auto* a = GST_DISCOVERER_AUDIO_INFO(info);
        s->type = DiscoveredStream::Type::Audio;
        s->rate = static_cast<int>(gst_discoverer_audio_info_get_sample_rate(a));
        s->channels = static_cast<int>(gst_discoverer_audio_info_get_channels(a));
        s->bitrate = static_cast<int>(gst_discoverer_audio_info_get_bitrate(a));
        language = gst_discoverer_audio_info_get_language(a);
    } else {
        s->type = DiscoveredStream::Type::Subtitles;
        language = gst_discoverer_subtitle_info_get_language(GST_DISCOVERER_SUBTITLE_INFO(info));
    }
    // The language in the stream info takes precedence over the tag read above. An empty or
    // missing one leaves the tag in place.
    if (language != nullptr && language[0] != '\0') {
        s->language = language;
    }
}

void ReadSource(GstDiscovererInfo* info, DiscoveredSource* source) {
    const GstClockTime duration = gst_discoverer_info_get_duration(info);
    // GStreamer counts in nanoseconds: 2023000000 becomes 2.023 seconds. An unknown duration is a
    // special invalid value that would turn into centuries if divided, so it becomes 0.
    source->duration =
        GST_CLOCK_TIME_IS_VALID(duration) ? static_cast<double>(duration) / GST_SECOND : 0;
    GList* streams = gst_discoverer_info_get_stream_list(info);
    for (GList* l = streams; l != nullptr; l = l->next) {
        auto* stream = static_cast<GstDiscovererStreamInfo*>(l->data);
        // The list also holds containers and other kinds of stream, which have no place in the
        // result.
        if (GST_IS_DISCOVERER_VIDEO_INFO(stream) || GST_IS_DISCOVERER_AUDIO_INFO(stream) ||
            GST_IS_DISCOVERER_SUBTITLE_INFO(stream)) {
            DiscoveredStream s;
            ReadStream(stream, &s);
            source->streams.push_back(std::move(s));
        }
    }
    // Frees the list together with the references to its entries; the streams kept in source are
    // copies.
    gst_discoverer_stream_info_list_free(streams);
}

// Shared by the two callbacks and the loop in DiscoverSource that waits for done. The callbacks
// run on the thread that iterates the context, so there is no lock.
struct Discovery {
    bool done = false;
    GstDiscovererInfo* info = nullptr;
    std::string error;
};

void OnDiscovered(GstDiscoverer*, GstDiscovererInfo* info, GError* error, gpointer data) {
    auto* d = static_cast<Discovery*>(data);
    if (d->info == nullptr && info != nullptr) {
        // The signal only lends the info for the length of the call. The extra reference keeps it
        // until DiscoverSource has read it and releases it at its end.
        d->info = GST_DISCOVERER_INFO(g_object_ref(info));
    }
    if (error != nullptr) {
        d->error = Message(error, "");
    }
}

void OnFinished(GstDiscoverer*, gpointer data) {
    static_cast<Discovery*>(data)->done = true;
}

// Does nothing but return: the waking itself is the purpose. Without G_SOURCE_CONTINUE the timer
// would fire once, and the blocking wait could then last until GStreamer had something to say.
gboolean KeepWaking(gpointer) {
    return G_SOURCE_CONTINUE;
}

}  // namespace

// Gives the missing names separated by spaces, or "" when all are installed. Finding a factory
// takes a reference, which is dropped at once.
std::string MissingGstElements() {
    InitGst();
    std::string missing;
    // Every element the descriptions of DecoderScriptInput.h name.
    static const char* const kNeeded[] = {"uridecodebin", "matroskamux",  "videorate",
                                          "videoconvert", "audioconvert", "audioresample",
                                          "fdsink",       "fakesink",     "queue"};
    for (const char* name : kNeeded) {
        if (GstElementFactory* f = gst_element_factory_find(name)) {
            gst_object_unref(f);
        } else {
            missing += (missing.empty() ? "" : " ") + std::string(name);
        }
    }
    return missing;
}

// Blocks until the discovery is finished or stop returns true; an empty stop means it cannot be
// interrupted. *source is emptied first and filled only on Ok, and *error is written only on
// Failed.
ProbeOutcome DiscoverSource(const std::string& uri, int timeoutMs,
                            const std::function<bool()>& stop, DiscoveredSource* source,
                            std::string* error) {
    InitGst();
    *source = DiscoveredSource{};
    GError* made = nullptr;
    GstDiscoverer* discoverer =
        gst_discoverer_new(static_cast<GstClockTime>(timeoutMs) * GST_MSECOND, &made);
    if (discoverer == nullptr) {
        *error = "GStreamer has no discoverer: " + Message(made, "unknown reason");
        if (made != nullptr) {
            g_error_free(made);
        }
        return ProbeOutcome::Failed;
    }
    // Its own context, woken every 50 ms so that a stop request is seen in time.
    GMainContext* context = g_main_context_new();
    // Must come before gst_discoverer_start, which attaches to the thread's default context of
    // that moment. In another order its messages would go to a context that the loop below does
    // not run.
    g_main_context_push_thread_default(context);
    GSource* tick = g_timeout_source_new(50);
    g_source_set_callback(tick, KeepWaking, nullptr, nullptr);
    g_source_attach(tick, context);
    Discovery d;
    g_signal_connect(discoverer, "discovered", G_CALLBACK(OnDiscovered), &d);
    g_signal_connect(discoverer, "finished", G_CALLBACK(OnFinished), &d);
    gst_discoverer_start(discoverer);
    bool stopped = false;
    if (!gst_discoverer_discover_uri_async(discoverer, uri.c_str())) {
        // Skips the waiting loop but not the cleanup behind it; with no info set, the outcome is
        // Failed with this text.
        d.done = true;
        d.error = "the address was not taken";
    }
    while (!d.done) {
        if (stop && stop()) {
            stopped = true;
            break;
        }
        // TRUE lets the call sleep until some source is ready, which the timer guarantees at least
        // about every 50 ms.
        g_main_context_iteration(context, TRUE);
    }
    // The discoverer goes first, while its context and the Discovery its signals point to still
    // exist. The context is popped before its last reference is dropped, matching the push above.
    gst_discoverer_stop(discoverer);
    g_object_unref(discoverer);
    g_source_destroy(tick);
    g_source_unref(tick);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    ProbeOutcome outcome = ProbeOutcome::Ok;
    // A stop takes precedence even if a result has arrived meanwhile, which is why the info is
    // released further down for all outcomes.
    if (stopped) {
        outcome = ProbeOutcome::Stopped;
    } else if (d.info == nullptr || gst_discoverer_info_get_result(d.info) != GST_DISCOVERER_OK) {
        *error = d.error.empty() ? "GStreamer cannot read it" : d.error;
        outcome = ProbeOutcome::Failed;
    } else {
        ReadSource(d.info, source);
    }
    if (d.info != nullptr) {
        g_object_unref(d.info);
    }
    return outcome;
}

// Blocks until the stream ends, an error comes, stop returns true or the time is up. A timeoutMs
// of 0 means no limit. The description must contain an element named "d" with a "uri" property,
// and *error should be empty on entry, because the search for a start failure's cause depends on
// that.
ProbeOutcome PlayGstPipeline(const std::string& description, const std::string& uri, int timeoutMs,
                             const std::function<bool()>& stop, std::string* error) {
    InitGst();
    GError* parsed = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parsed);
    // gst_parse_launch can return a pipeline and an error together. That counts as a failure here,
    // so both have to be released.
    if (parsed != nullptr) {
        *error = "GStreamer cannot build the pipeline: " + Message(parsed, "");
        g_error_free(parsed);
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
        return ProbeOutcome::Failed;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "d");
    if (source == nullptr) {
        *error = "the pipeline has no source element";
        gst_object_unref(pipeline);
        return ProbeOutcome::Failed;
    }
    // Set as a property and not written into the description, so spaces or '!' in an address are
    // not read as pipeline syntax. It must be in place before the pipeline starts to play.
    g_object_set(source, "uri", uri.c_str(), nullptr);
    gst_object_unref(source);

    ProbeOutcome outcome = ProbeOutcome::Ok;
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The error text is left empty for now; the loop is skipped and the bus is asked for the
        // cause after it.
        outcome = ProbeOutcome::Failed;
    }
    for (bool ended = false; !ended && outcome == ProbeOutcome::Ok;) {
        // Checked before the bus: a short file can reach its end within one wait.
        if (stop && stop()) {
            outcome = ProbeOutcome::Stopped;
            break;
        }
        // Waits up to 50 ms and discards messages of other kinds on the way.
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, 50 * GST_MSECOND,
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (m != nullptr) {
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
                GError* e = nullptr;
                gst_message_parse_error(m, &e, nullptr);
                *error = Message(e, "GStreamer failed");
                if (e != nullptr) {
                    g_error_free(e);
                }
                outcome = ProbeOutcome::Failed;
            }
            // Both kinds of message end the loop. At the end of the stream the outcome simply
            // stays Ok.
            ended = true;
            gst_message_unref(m);
        } else if (timeoutMs > 0 && std::chrono::steady_clock::now() > deadline) {
            *error = "GStreamer did not finish in time";
            outcome = ProbeOutcome::Failed;
        }
    }
    if (outcome == ProbeOutcome::Failed && error->empty()) {
        // The first error on the bus says why the state change failed.
        if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* e = nullptr;
            gst_message_parse_error(m, &e, nullptr);
            *error = Message(e, "GStreamer failed");
            if (e != nullptr) {
                g_error_free(e);
            }
            gst_message_unref(m);
        } else {
            *error = "GStreamer cannot start the pipeline";
        }
    }
    // A pipeline must be in the NULL state before its last reference goes; this also stops its
    // streaming threads and lets the elements close what they hold.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return outcome;
}

// GStreamer's plugins and the libraries they load keep allocations for the life of the process
// that no deinit gives back; a sanitized build's leak check looks past those libraries only.
extern "C" const char* __lsan_default_suppressions() {
    // Each line is a pattern matched against part of a name in the leak's stack, so "libgst"
    // covers the core library and the plugins whose file names begin that way, and "libav" covers
    // libavcodec and libavutil.
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgst\n"
           "leak:libsrt\n"
           "leak:libav\n"
           "leak:libgnutls\n";
}
