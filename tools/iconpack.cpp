// Builds the toolbar icon libraries: the buttons' icons under their resource numbers, drawn from
// the desktop's icon theme. The "zumo" style also gets a lighter icon for the mouse-over state.
//   iconpack <theme folder> <tavik|zumo> <out folder>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

// The two numbers become file names, such as 500.png and 501.png, so no number may appear twice in
// the table.
struct Icon {
    int normal, hover;
    const char* name;
    bool side;  // side buttons are small
};

// The hover number is not always the next one (edit-clear has 504 and 506), so both are written
// out.
constexpr Icon kIcons[] = {
    {500, 501, "document-open", false},
    {517, 518, "edit-delete", false},
    {507, 508, "media-playback-start", false},
    {523, 524, "preferences-system", false},
    {525, 526, "help-about", false},
    {515, 516, "go-home", false},
    {513, 514, "help-browser", false},
    {511, 512, "application-exit", false},
    {502, 503, "list-add", true},
    {509, 510, "list-remove", true},
    {504, 506, "edit-clear", true},
    {521, 522, "go-up", true},
    {519, 520, "go-down", true},
    {529, 530, "edit-cut", true},
    {531, 532, "insert-text", true},
};

// The first folder that holds a readable icon wins, 48x48 before the others, and its image is
// scaled to fit size. A null image means that none had it.
QImage Load(const QString& theme, const char* name, int size) {
    for (const char* folder : {"48x48", "24x24", "32x32", "64x64"}) {
        QImage image(QString("%1/%2/legacy/%3.png").arg(theme, folder, name));
        if (!image.isNull()) {
            return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    return {};
}

// Works on its own copy, so the caller's normal icon stays as it was. A factor of 135 multiplies
// the HSV value by 1.35 and keeps the alpha.
QImage Lighter(QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            image.setPixelColor(x, y, c.lighter(135));
        }
    }
    return image;
}

// The small side icons of the theme are pale grey and read as disabled beside the others: their
// light tones are deepened, keeping hue and transparency.
QImage Deepened(QImage image) {
    // A direct-colour format is needed, since an indexed image cannot take arbitrary pixel
    // colours.
    image = image.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Mostly transparent pixels do not count, or the background and soft edges would
            // distort the average.
            if (c.alpha() > 128) {
                sum += c.lightness();
                ++opaque;
            }
        }
    }
    // The first test also keeps the division from a zero count. Icons already dark enough are left
    // alone.
    if (opaque == 0 || sum / opaque < 110) {
        return image;
    }
    // Brings the average to 80: an average of 160 gives 0.5, so a lightness of 200 becomes 100.
    // The average is at least 110 here, so the scale stays below 1 and no lightness can pass 255.
    const double scale = 80.0 / (sum / opaque);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            // Grey pixels have a hue of -1, which setHsl accepts, so they stay grey.
            c.setHsl(c.hslHue(), c.hslSaturation(), static_cast<int>(c.lightness() * scale),
                     c.alpha());
            image.setPixelColor(x, y, c);
        }
    }
    return image;
}

}  // namespace

// Writes the PNG files and an icons.qrc that lists them. Returns 2 for a wrong argument count and
// 1 when an icon is missing or a file cannot be written; the folder may then be half filled.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: iconpack <theme folder> <tavik|zumo> <out folder>\n");
        return 2;
    }
    const QString theme = argv[1];
    // Any style other than "zumo" is treated as tavik.
    const bool zumo = QString(argv[2]) == "zumo";
    QDir out(argv[3]);
    out.mkpath(".");
    QFile qrc(out.filePath("icons.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 1;
    }
    QTextStream list(&qrc);
    list << "<RCC><qresource prefix=\"/icons\">\n";
    for (const Icon& icon : kIcons) {
        QImage normal = Load(theme, icon.name, icon.side ? (zumo ? 24 : 16) : 48);
        if (icon.side && !normal.isNull()) {
            normal = Deepened(normal);
        }
        if (normal.isNull()) {
            std::fprintf(stderr, "iconpack: no icon %s in %s\n", icon.name, argv[1]);
            return 1;
        }
        // Made after the deepening, so both states share the same base. Without the zumo style the
        // same picture is saved under both numbers, so each number still has a file.
        const QImage hover = zumo ? Lighter(normal) : normal;
        for (const auto& [id, image] :
             {std::pair{icon.normal, normal}, std::pair{icon.hover, hover}}) {
            const QString file = QString("%1.png").arg(id);
            if (!image.save(out.filePath(file))) {
                return 1;
            }
            list << "<file>" << file << "</file>\n";
        }
    }
    list << "</qresource></RCC>\n";
    return 0;
}
