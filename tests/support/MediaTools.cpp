/*
 * Runs command line tools as child processes, and uses that to make clips, read their properties
 * and compare pictures. RunAndRead does the process work and gives back standard output only when
 * the exit code is zero; RunMerged wraps a command in a shell to keep the messages of a failing
 * one. ReadGrayFrame asks Probe for the frame size and ffmpeg for the pixels, and RowsDifference
 * measures how far two such frames differ.
 */
#include "support/MediaTools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

std::string RunAndRead(const std::vector<std::string>& argv, int* exitCode,
                       const std::function<void()>& inChild) {
    int pipeFds[2];
    // This return leaves *exitCode untouched, so callers preset it to a failing value, as MakeClip
    // does with -1.
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // Runs in the child with standard output already going to the pipe, so anything it prints
        // there ends up in the result.
        if (inChild) {
            inChild();
        }
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        // execvp needs the closing null. It returns only on failure, and _exit then reports 127
        // without running the parent's exit handlers in the child.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reads to the end before waiting: a child with more output than the pipe holds would block,
    // and waitpid would not return. The end is seen because the parent has closed its own write
    // end.
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (exitCode != nullptr) {
        *exitCode = code;
    }
    return code == 0 ? out : std::string();
}

std::string RunMerged(const std::vector<std::string>& argv, int* exitCode) {
    // The second "sh" becomes $0, so "$@" is exactly argv with no further quoting. The closing
    // echo makes the shell itself exit with 0, without which RunAndRead would throw a failing
    // command's output away.
    std::vector<std::string> shell = {"sh", "-c", "\"$@\" 2>&1; echo \"exit=$?\"", "sh"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    const std::string out = RunAndRead(shell);
    // The last marker counts, as the tool may print "exit=" too. "bad option\nexit=1\n" gives code
    // 1 and the text "bad option\n".
    const std::size_t at = out.rfind("exit=");
    *exitCode = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 5);
    return out.substr(0, at == std::string::npos ? out.size() : at);
}

bool MakeClip(const std::string& path, const ClipRecipe& clip) {
    std::vector<std::string> argv = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=" + std::to_string(clip.width) + "x" +
                                         std::to_string(clip.height) +
                                         ":rate=" + std::to_string(clip.rate)};
    if (clip.audio) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=f=440:sample_rate=44100"});
    }
    argv.insert(argv.end(), {"-t", std::to_string(clip.seconds)});
    // The extra arguments stand after the inputs and before the path, so ffmpeg reads them as
    // output options.
    argv.insert(argv.end(), clip.extra.begin(), clip.extra.end());
    argv.push_back(path);
    int code = -1;
    RunAndRead(argv, &code);
    return code == 0;
}

MediaFacts Probe(const std::string& path) {
    MediaFacts f;
    const std::string out = RunAndRead({"ffprobe", "-v", "error", "-show_entries",
                                        "stream=codec_type,codec_name,width,height,avg_frame_rate,"
                                        "sample_rate,channels:format=duration,format_name",
                                        "-of", "default=nw=0", path});
    // Sections end with [/STREAM] or [/FORMAT]; a stream's fields come in any order.
    std::istringstream in(out);
    // Collects the key=value lines of one section and is emptied at its end, so no field leaks
    // into the next stream. A missing key reads as an empty string and turns into 0.
    std::map<std::string, std::string> section;
    for (std::string line; std::getline(in, line);) {
        if (line == "[/STREAM]") {
            const std::string type = section["codec_type"];
            if (type == "video" && f.videoCodec.empty()) {
                f.videoCodec = section["codec_name"];
                f.width = std::atoi(section["width"].c_str());
                f.height = std::atoi(section["height"].c_str());
                const std::string rate = section["avg_frame_rate"];
                const auto slash = rate.find('/');
                // atof stops at the slash: "30000/1001" gives 30000 over 1001, about 29.97, and
                // "0/0" ends as 0.
                const double num = std::atof(rate.c_str());
                const double den =
                    slash == std::string::npos ? 1 : std::atof(rate.c_str() + slash + 1);
                f.frameRate = den > 0 ? num / den : 0;
            } else if (type == "audio" && f.audioCodec.empty()) {
                f.audioCodec = section["codec_name"];
                f.sampleRate = std::atoi(section["sample_rate"].c_str());
                f.channels = std::atoi(section["channels"].c_str());
            }
            section.clear();
        } else if (line == "[/FORMAT]") {
            f.duration = std::atof(section["duration"].c_str());
            f.container = section["format_name"];
            section.clear();
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            section[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return f;
}

GrayFrame ReadGrayFrame(const std::string& file, double at) {
    const MediaFacts f = Probe(file);
    GrayFrame frame{f.width, f.height, {}};
    // One byte per pixel, row by row. If ffmpeg fails, gray is empty although width and height may
    // be set.
    frame.gray = RunAndRead({"ffmpeg", "-v", "error", "-ss", std::to_string(at), "-i", file,
                             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    return frame;
}

double RowsDifference(const GrayFrame& a, const GrayFrame& b, double from, double to) {
    // from and to are fractions of the height: 0.25 to 0.5 of 480 rows covers rows 120 to 239. The
    // range must hold at least one row, since the row count is part of the divisor, and b must
    // match a in size.
    const int first = static_cast<int>(from * a.height), last = static_cast<int>(to * a.height);
    double sum = 0;
    for (int y = first; y < last; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
            // The casts matter where char is signed: a gray of 200 would otherwise count as -56.
            sum += std::abs(static_cast<unsigned char>(a.gray[i]) -
                            static_cast<unsigned char>(b.gray[i]));
        }
    }
    return sum / ((last - first) * a.width);
}
