/*
 * Turns a worker's message into one line of JSON and back. Encode writes the kind under "worker"
 * and then only the fields that belong to that kind; Decode reads every field whatever the kind,
 * and those absent get defaults. A key therefore has to be spelled alike in both, and a new field
 * needs a line in each.
 */
#include "WorkerProtocol.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;
using Kind = WorkerMessage::Kind;

// Both directions use this table, so a name cannot differ between them. Unknown has no row: it is
// written as "unknown", which KindNamed finds nowhere and so reads as Unknown again.
constexpr std::array<std::pair<Kind, const char*>, 6> kKindNames{{
    {Kind::Started, "started"},
    {Kind::Progress, "progress"},
    {Kind::WrittenAs, "writtenAs"},
    {Kind::Result, "result"},
    {Kind::Failure, "failure"},
    {Kind::Message, "message"},
}};

const char* NameOf(Kind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) {
            return name;
        }
    }
    return "unknown";
}

Kind KindNamed(const std::string& name) {
    for (const auto& [k, n] : kKindNames) {
        if (name == n) {
            return k;
        }
    }
    return Kind::Unknown;
}

// A missing key or a value of another type gives the empty string, where get alone would throw.
std::string Text(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double Number(const Json& j, const char* key, double otherwise) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : otherwise;
}

}  // namespace

std::string WorkerMessage::Encode() const {
    Json j = {{"worker", NameOf(kind)}};
    switch (kind) {
        case Kind::Started:
            j["mediaSeconds"] = mediaSeconds;
            break;
        case Kind::Progress:
            j["fraction"] = fraction;
            j["stage"] = stage;
            j["elapsed"] = elapsed;
            break;
        case Kind::WrittenAs:
            j["path"] = path;
            break;
        case Kind::Result:
            j["source"] = result.source;
            j["output"] = result.output;
            j["status"] = result.status;
            j["reason"] = result.reason;
            j["seconds"] = result.seconds;
            break;
        case Kind::Failure:
            j["what"] = what;
            j["afterRows"] = afterRows;
            // The reason travels in result for a Failure too, under the same key as a Result's.
            j["reason"] = result.reason;
            break;
        case Kind::Message:
            j["text"] = text;
            break;
        case Kind::Unknown:
            break;
    }
    // Indent -1 keeps the object on one line, and line breaks inside strings are escaped, so a
    // message never spans two. The replace handler puts a substitute character for bytes that are
    // not UTF-8, as a path may hold, where dump would otherwise throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

WorkerMessage WorkerMessage::Decode(const std::string& line) {
    WorkerMessage m;
    // With exceptions off, text that is not JSON gives a discarded value, which is no object
    // either, so ordinary output comes back as Unknown.
    const Json j = Json::parse(line, nullptr, false);
    if (!j.is_object()) {
        return m;
    }
    m.kind = KindNamed(Text(j, "worker"));
    m.mediaSeconds = Number(j, "mediaSeconds", 0);
    // The default -1 keeps a missing fraction apart from a real 0.
    m.fraction = Number(j, "fraction", -1);
    m.stage = Text(j, "stage");
    m.elapsed = Text(j, "elapsed");
    m.path = Text(j, "path");
    m.result = {Text(j, "source"), Text(j, "output"), Text(j, "status"), Text(j, "reason"),
                Number(j, "seconds", 0)};
    m.what = Text(j, "what");
    const auto after = j.find("afterRows");
    m.afterRows = after != j.end() && after->is_boolean() && after->get<bool>();
    m.text = Text(j, "text");
    return m;
}
