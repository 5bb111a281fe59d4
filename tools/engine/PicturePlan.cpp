#include "PicturePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

#include "ArgumentValues.h"

namespace {

// A pixel or display aspect as a fraction; den 0 when there is none.
struct Ratio {
    long num = 0, den = 0;
    double value() const { return den > 0 ? static_cast<double>(num) / den : 0; }
};

Ratio Reduced(long num, long den) {
    const long g = std::gcd(num, den);
    return g > 0 ? Ratio{num / g, den / g} : Ratio{};
}

// The picture at one step of the chain: its size and the shape of its pixels.
struct Picture {
    double width, height, sar;
    double Shape() const { return width * sar / height; }
};

long EvenDown(double v) {
    long n = static_cast<long>(std::floor(v + 1e-6));
    n -= n % 2;
    return std::max(2L, n);
}

long EvenNear(double v) {
    return std::max(2L, 2 * std::lround(v / 2));
}

std::vector<std::string>::iterator FindOption(std::vector<std::string>& options,
                                              const std::string& name) {
    const auto it = std::find(options.begin(), options.end(), name);
    return it != options.end() && it + 1 != options.end() ? it + 1 : options.end();
}

// -aspect "16:9", "4:3" or a decimal such as "1.7777".
Ratio AspectFlag(std::vector<std::string>& options) {
    const auto it = FindOption(options, "-aspect");
    if (it == options.end()) {
        return {};
    }
    const std::string& text = *it;
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        const long num = std::atol(text.c_str()), den = std::atol(text.c_str() + colon + 1);
        return num > 0 && den > 0 ? Reduced(num, den) : Ratio{};
    }
    const double v = std::atof(text.c_str());
    return v > 0 && v < 100 ? Reduced(std::lround(v * 10000), 10000) : Ratio{};
}

bool IsDiscContainer(const std::string& container) {
    return container == "dvd" || container == "svcd" || container == "vcd";
}

// Width or height of a scale step in MEncoder's terms; other is the side already worked out.
double Side(long value, const Picture& p, double other, bool width) {
    if (value > 0) {
        return static_cast<double>(value);
    }
    if (value == -1) {
        return width ? p.width : p.height;
    }
    if (value == 0) {
        return width ? p.height * p.Shape() : p.height;  // the display size
    }
    return width ? other * p.Shape() : other / p.Shape();  // -2, -3: by the displayed shape
}

bool FollowsShape(long value) {
    return value == 0 || value <= -2;
}

// The picture fitted inside a box of w x h whose pixels have the aspect boxSar, centred.
std::string Letterbox(const Picture& p, long w, long h, Ratio boxSar) {
    const double sar = boxSar.value();
    const double boxShape = w * sar / h;
    long ow = w, oh = h;
    if (p.Shape() >= boxShape) {
        oh = std::min(h, EvenNear(w * sar / p.Shape()));
    } else {
        ow = std::min(w, EvenNear(h * p.Shape() / sar));
    }
    const long x = (w - ow) / 2 / 2 * 2, y = (h - oh) / 2 / 2 * 2;
    return "scale=" + std::to_string(ow) + ":" + std::to_string(oh) + ",pad=" + std::to_string(w) +
           ":" + std::to_string(h) + ":" + std::to_string(x) + ":" + std::to_string(y) +
           ",setsar=" + std::to_string(boxSar.num) + "/" + std::to_string(boxSar.den);
}

// The pixel aspect of a w x h frame shown at the flag's aspect; square without a flag.
Ratio BoxSar(Ratio flag, long w, long h) {
    return flag.den > 0 ? Reduced(flag.num * h, flag.den * w) : Ratio{1, 1};
}

Ratio SarOf(double sar) {
    return Reduced(std::lround(sar * 100000), 100000);
}

}  // namespace

void PlanPicture(const MediaFacts& source, EngineRequest* r) {
    if (r->copyVideo || !source.hasVideo || source.width <= 0 || source.height <= 0) {
        return;
    }
    const bool turned = source.rotation == 90 || source.rotation == 270;
    const double sar = source.sarNum > 0 && source.sarDen > 0
                           ? static_cast<double>(source.sarNum) / source.sarDen
                           : 1.0;
    Picture p{static_cast<double>(source.DisplayWidth()),
              static_cast<double>(source.DisplayHeight()), turned ? 1 / sar : sar};
    std::vector<std::string>& options = r->ffmpegOutputOptions;

    Ratio flag = AspectFlag(options);
    if (flag.den == 0 && IsDiscContainer(r->container)) {
        // Disc players know 4:3 and 16:9 only; a Video CD is 4:3.
        const bool wide = r->container != "vcd" && p.Shape() >= (4.0 / 3 + 16.0 / 9) / 2;
        flag = wide ? Ratio{16, 9} : Ratio{4, 3};
        options.insert(options.end(), {"-aspect", wide ? "16:9" : "4:3"});
    }

    const auto& steps = r->sizeSteps;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const EngineRequest::SizeStep& step = steps[k];
        if (step.filter >= r->videoFilters.size()) {
            continue;
        }
        std::string& filter = r->videoFilters[step.filter];
        const bool boxed = step.width > 0 && step.height > 0;
        if (!step.expand) {
            const bool derived = FollowsShape(step.width) || FollowsShape(step.height);
            const bool next = k + 1 < steps.size() && steps[k + 1].expand &&
                              steps[k + 1].filter == step.filter + 1 && steps[k + 1].width > 0 &&
                              steps[k + 1].height > 0 && steps[k + 1].centred;
            if (derived && next) {
                // A letterbox: the box is the chosen size; the scale's own figure is only half.
                const EngineRequest::SizeStep& box = steps[k + 1];
                const Ratio boxSar = BoxSar(flag, box.width, box.height);
                filter = Letterbox(p, box.width, box.height, boxSar);
                r->videoFilters[box.filter] = "null";
                p = {static_cast<double>(box.width), static_cast<double>(box.height),
                     boxSar.value()};
                ++k;
                continue;
            }
            if (step.width <= -2 && step.height <= -2) {
                continue;  // nothing to derive from: the picture stays
            }
            const double shape = p.Shape();
            double w = 0, h = 0;
            if (step.width <= -2) {
                h = Side(step.height, p, 0, false);
                w = Side(step.width, p, h, true);
            } else {
                w = Side(step.width, p, 0, true);
                h = Side(step.height, p, w, false);
            }
            const long ow = EvenDown(w), oh = EvenDown(h);
            filter = "scale=" + std::to_string(ow) + ":" + std::to_string(oh);
            if (derived) {
                // The derived side was taken from the displayed shape: the pixels are square.
                filter += ",setsar=1";
                p = {static_cast<double>(ow), static_cast<double>(oh), 1};
            } else {
                // FFmpeg's scale keeps the displayed shape by changing the pixel aspect.
                p = {static_cast<double>(ow), static_cast<double>(oh),
                     shape * oh / static_cast<double>(ow)};
            }
            continue;
        }
        if (!boxed) {
            continue;  // a border added to the picture's own size
        }
        if (p.width <= step.width && p.height <= step.height) {
            if (step.centred) {
                filter = "pad=" + std::to_string(step.width) + ":" + std::to_string(step.height) +
                         ":(ow-iw)/2:(oh-ih)/2";
            }
        } else {
            // Larger than the box: fitted inside it rather than padded beyond it.
            filter = Letterbox(p, step.width, step.height, SarOf(p.sar));
        }
        p = {static_cast<double>(step.width), static_cast<double>(step.height), p.sar};
    }
    const auto encoder = FindOption(options, "-c:v");
    const std::string codec = encoder == options.end() ? "" : *encoder;
    // Flash and RealVideo store no pixel aspect, MPEG-1 only a few: without a flag such a frame
    // is shown with square pixels, so it gets them, made smaller rather than larger.
    const bool squareOnly =
        codec == "flv" || codec == "rv10" || codec == "rv20" ||
        (codec == "mpeg1video" && FindOption(options, "-aspect") == options.end());
    if (squareOnly && std::abs(p.sar - 1) > 0.01) {
        const double w = p.sar < 1 ? p.width * p.sar : p.width;
        const double h = p.sar > 1 ? p.height / p.sar : p.height;
        r->videoFilters.push_back("scale=" + std::to_string(EvenNear(w)) + ":" +
                                  std::to_string(EvenNear(h)) + ",setsar=1");
        p = {static_cast<double>(EvenNear(w)), static_cast<double>(EvenNear(h)), 1};
    }
    // Encoders take sizes in whole blocks: 4:2:0 even ones, RealVideo 1 of 16, RealVideo 2 of 4.
    const long align = codec == "rv10" ? 16 : codec == "rv20" ? 4 : 2;
    const long fw = std::max(align, static_cast<long>(p.width) / align * align);
    const long fh = std::max(align, static_cast<long>(p.height) / align * align);
    if (fw != static_cast<long>(p.width) || fh != static_cast<long>(p.height)) {
        const double change = (static_cast<double>(fw) / fh) / (p.width / p.height);
        if (std::abs(change - 1) <= 0.005) {
            r->videoFilters.push_back("scale=" + std::to_string(fw) + ":" + std::to_string(fh));
        } else {
            // A rounding that would change the shape: the picture keeps it inside the frame.
            r->videoFilters.push_back(Letterbox(p, fw, fh, SarOf(p.sar)));
        }
    }
    r->videoFilters.erase(std::remove(r->videoFilters.begin(), r->videoFilters.end(), "null"),
                          r->videoFilters.end());

    const bool deinterlaced =
        std::any_of(r->videoFilters.begin(), r->videoFilters.end(),
                    [](const std::string& f) { return f.starts_with("yadif"); });
    if (source.Interlaced() && !deinterlaced) {
        // Each field its own moment: combing in a progressive output, so fields are merged first.
        r->videoFilters.insert(r->videoFilters.begin(), "yadif");
    }
    if (FindOption(options, "-pix_fmt") == options.end()) {
        options.insert(options.end(), {"-pix_fmt", "yuv420p"});
    }
    if (r->container == "rm" && FindOption(options, "-bufsize") == options.end()) {
        // The buffer bounds every frame, and so every packet, below 64 kB.
        options.insert(options.end(), {"-maxrate", "12000k", "-bufsize", "480k"});
    }
}
