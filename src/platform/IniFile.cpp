/*
 * Keeps an INI text as a list of lines and parses a line again whenever its name or value is
 * needed, so untouched lines keep their wording. Reads go through an index from section and key to
 * a line number, built on demand; a write either changes a value in place or inserts lines and
 * drops the index. Loading tells a missing file from an unreadable one, and saving writes a
 * complete temporary file and renames it over the target. The free functions at the end load the
 * whole file for each call.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "RegularFile.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

// The result is a view into the caller's text, as are the names and values parsed from it, so none
// may outlive the line they came from.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Only A to Z are folded, so the result does not depend on the locale and bytes above 127 must
// match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "[name]" -> name, which ends at the line's last ']' as the system's functions read it; a line
// without a closing bracket is no header.
bool ParseSection(std::string_view line, std::string_view* name) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') {
        return false;
    }
    const std::string_view rest = t.substr(1);
    // The last bracket counts: "[a]b] x" gives the name "a]b", and what follows it is ignored.
    const auto close = rest.rfind(']');
    if (close == std::string_view::npos) {
        return false;
    }
    *name = Trim(rest.substr(0, close));
    return true;
}

// Splits at the first '=', so "a=b=c" gives the key "a" and the value "b=c". Comment lines,
// headers and lines without '=' are refused.
bool ParseKey(std::string_view line, std::string_view* key, std::string_view* value) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') {
        return false;
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    *key = Trim(t.substr(0, eq));
    std::string_view v = Trim(t.substr(eq + 1));
    // The length test keeps a lone quote from being taken as a pair. Blanks inside the quotes
    // survive, as trimming is already done.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    *value = v;
    return true;
}

bool BreaksLine(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// write may take only part of the text, so the loop goes on from where it stopped, and repeats a
// call interrupted by a signal.
bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int32_t LeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && kBlanks.find(text[i]) != std::string_view::npos) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one past INT32_MAX, the size of INT32_MIN, so "-2147483648" still converts
        // exactly. Capping at each digit also keeps the multiplication from overflowing, however
        // long the number is.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-value);
    }
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

int32_t IniInt(std::string_view text) {
    std::size_t i = text.find_first_not_of(kBlanks);
    if (i == std::string_view::npos) {
        return 0;
    }
    // The prefix is looked for after the sign: in "-0x10" digits is 1, "0x" is found there, and
    // the result is -16. Without a prefix the whole text goes to LeadingInt.
    std::size_t digits = i + ((text[i] == '+' || text[i] == '-') ? 1 : 0);
    if (digits + 1 >= text.size() || text[digits] != '0' ||
        (text[digits + 1] != 'x' && text[digits + 1] != 'X')) {
        return LeadingInt(text);
    }
    int64_t value = 0;
    for (digits += 2; digits < text.size(); ++digits) {
        const char c = text[digits];
        const int d = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
        if (d < 0) {
            break;
        }
        // Saturates as LeadingInt does, so 0xFFFFFFFF reads as INT32_MAX and not as -1.
        value = std::min<int64_t>(value * 16 + d, static_cast<int64_t>(INT32_MAX) + 1);
    }
    if (text[i] == '-') {
        return static_cast<int32_t>(-value);
    }
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Line breaks are not stored. A break at the very end adds no empty line: "a\n" is one line, while
// "a\n\nb" is three.
IniDocument::IniDocument(std::string_view text) {
    std::size_t pos = 0;
    bool sawEol = false;
    while (pos < text.size()) {
        // LF, CRLF and a lone CR each end a line, as they do for the system's functions.
        const auto eol = text.find_first_of("\r\n", pos);
        lines_.emplace_back(
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos));
        if (eol == std::string_view::npos) {
            break;
        }
        // CR followed by LF counts as one break; taken singly, the two would give an extra empty
        // line.
        const bool pair = text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n';
        if (!sawEol) {
            // The file's first line break is the one a save writes.
            crlf_ = pair;
            sawEol = true;
        }
        pos = eol + (pair ? 2 : 1);
    }
}

IniDocument IniDocument::Load(const std::string& path) {
    IniDocument doc;
    TryLoad(path, &doc);
    return doc;
}

bool IniDocument::TryLoad(const std::string& path, IniDocument* doc, std::string* why) {
    *doc = IniDocument();
    struct stat st {};
    // Only ENOENT counts as a missing file and succeeds with an empty document. Any other stat
    // failure goes on to the read, which then decides.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    std::string bytes, reason;
    if (!ReadRegularFile(path, &bytes, &reason)) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    }
    *doc = IniDocument(bytes);
    return true;
}

// Each line gets the same ending, so mixed line breaks become uniform and a last line without one
// gains it.
std::string IniDocument::ToText() const {
    const char* eol = crlf_ ? "\r\n" : "\n";
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += eol;
    }
    return out;
}

bool IniDocument::Save(const std::string& path) const {
    const std::string text = ToText();
    std::string target = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        // The rename must replace the file a link leads to, not the link itself.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link to a file not made yet: the file is made where the link points.
        char link[4096];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        if (n > 0) {
            const std::string to(link, static_cast<std::size_t>(n));
            const auto slash = path.rfind('/');
            // A relative link target counts from the link's own folder: /a/x.ini pointing to
            // ../b/y.ini gives /a/../b/y.ini.
            target = to.front() == '/' || slash == std::string::npos
                         ? to
                         : path.substr(0, slash + 1) + to;
        }
    }
    const auto slash = target.rfind('/');
    // For a file directly under the root, such as /x.ini, folder is empty and the temporary name
    // below still starts with "/.".
    const std::string folder =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    // Write beside the file and rename over it, so a full disk never leaves half a file.
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates saves within one process. The
    // same folder means the same file system, which rename needs.
    const std::string temp = folder + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        bool ok = WriteAll(fd, text);
        // The new file takes over the old one's permission bits, which the rename would otherwise
        // lose.
        if (exists) {
            ok = ok && ::fchmod(fd, st.st_mode & 07777) == 0;
        }
        // The data must reach the disk before the rename makes it the real file. The call stands
        // before "&& ok", here and at the close, so that it runs even after an earlier failure.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
            return true;
        }
        // A write that failed beside the file (a full disk) would fail on it too, after
        // cutting it short: the old file stays.
        ::unlink(temp.c_str());
        return false;
    }
    // Only a permission error leads to writing in place; on any other, such as a full disk, the
    // old file is left alone.
    if (errno != EACCES && errno != EPERM) {
        return false;
    }
    // The folder refuses new files while the file itself may be writable: write over it, and
    // cut it to the new length only once all of it is there.
    const int direct = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (direct < 0) {
        return false;
    }
    bool ok = WriteAll(direct, text) && ::ftruncate(direct, static_cast<off_t>(text.size())) == 0;
    ok = ::close(direct) == 0 && ok;
    return ok;
}

// Gives the line number of the first header with this name, or -1; later sections of the same name
// are never reached.
int IniDocument::FindSection(std::string_view section) const {
    section = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (ParseSection(lines_[i], &name) && EqualNoCase(name, section)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

}  // namespace

void IniDocument::BuildIndex() const {
    keyIndex_.clear();
    std::unordered_map<std::string, bool> seenSections;
    std::string section;
    // Starts false, so keys standing before the first header are not indexed.
    bool firstOfItsName = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name, value;
        if (ParseSection(lines_[i], &name)) {
            section = Lower(name);
            // Only the first section of a name is read, as FindSection finds it.
            firstOfItsName = seenSections.emplace(section, true).second;
        } else if (firstOfItsName && ParseKey(lines_[i], &name, &value)) {
            // Under "[Tools]" the line "Path=x" is stored as "tools\npath". No stored line holds a
            // newline, so two different pairs cannot give the same text. emplace keeps the entry
            // already there, so the first of repeated keys wins.
            keyIndex_.emplace(section + '\n' + Lower(name), static_cast<int>(i));
        }
    }
    indexed_ = true;
}

// The pointer leads into lines_ and holds only until lines are added. Although const, the first
// call after such a change rebuilds the index.
const std::string* IniDocument::FindValueLine(std::string_view section,
                                              std::string_view key) const {
    if (!indexed_) {
        BuildIndex();
    }
    const auto it = keyIndex_.find(Lower(Trim(section)) + '\n' + Lower(Trim(key)));
    return it == keyIndex_.end() ? nullptr : &lines_[static_cast<std::size_t>(it->second)];
}

// size counts the terminating null of a C buffer: 4 lets three characters through, 1 gives an
// empty string. A def of blanks only becomes empty, because npos + 1 wraps to 0.
std::string IniDocument::GetString(std::string_view section, std::string_view key,
                                   std::string_view def, int size) const {
    if (size <= 0) {
        return {};
    }
    // The default loses its trailing blanks, as the system's functions treat it.
    std::string_view value = def.substr(0, def.find_last_not_of(" \t") + 1);
    std::string_view name;
    if (const std::string* line = FindValueLine(section, key)) {
        ParseKey(*line, &name, &value);
    }
    return std::string(value.substr(0, static_cast<std::size_t>(size - 1)));
}

int32_t IniDocument::GetInt(std::string_view section, std::string_view key, int32_t def) const {
    const std::string* line = FindValueLine(section, key);
    if (line == nullptr) {
        return def;
    }
    std::string_view name, value;
    ParseKey(*line, &name, &value);
    return value.empty() ? def : IniInt(value);
}

bool IniDocument::HasKey(std::string_view section, std::string_view key) const {
    return FindValueLine(section, key) != nullptr;
}

// Names come in file order and with repeats, although only the first section of a name is read.
std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        std::string_view name;
        if (ParseSection(line, &name)) {
            names.emplace_back(name);
        }
    }
    return names;
}

bool IniDocument::SetString(std::string_view section, std::string_view key,
                            std::string_view value) {
    const std::string_view cleanSection = Trim(section);
    const std::string_view cleanKey = Trim(key);
    // Each refused form would read back differently: a line break splits the line, '=' in the key
    // moves the split, and a leading ';' or '[' makes it a comment or a header.
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value) || cleanKey.empty() ||
        cleanSection.find(']') != std::string_view::npos ||
        cleanKey.find('=') != std::string_view::npos || cleanKey.front() == ';' ||
        cleanKey.front() == '[') {
        return false;
    }
    // A key that is there already changes in place: no line moves, the index stays right.
    if (const std::string* found = FindValueLine(cleanSection, cleanKey)) {
        // The distance from the start of lines_ turns the read-only pointer into an index, and so
        // into a line that can be changed.
        std::string& line = lines_[static_cast<std::size_t>(found - lines_.data())];
        // Keeps the key's spelling and the blanks around '=': "Key = old" set to "new" becomes
        // "Key = new".
        std::size_t valueStart = line.find('=') + 1;
        while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) {
            ++valueStart;
        }
        line = line.substr(0, valueStart) + std::string(value);
        return true;
    }
    // The lines added below can shift the numbers of later ones, so the index must be rebuilt.
    indexed_ = false;
    const int s = FindSection(cleanSection);
    if (s < 0) {
        lines_.push_back("[" + std::string(cleanSection) + "]");
        lines_.push_back(std::string(cleanKey) + "=" + std::string(value));
        return true;
    }
    // The new key goes after the section's last key, or right after the header if there is none.
    // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, it is inserted
    // at 2, and the blank line still separates the sections.
    std::size_t insertAt = static_cast<std::size_t>(s) + 1;
    for (std::size_t i = insertAt; i < lines_.size(); ++i) {
        std::string_view name, v;
        if (ParseSection(lines_[i], &name)) {
            break;
        }
        if (ParseKey(lines_[i], &name, &v)) {
            insertAt = i + 1;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  std::string(cleanKey) + "=" + std::string(value));
    return true;
}

std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def, int size) {
    return IniDocument::Load(path).GetString(section, key, def, size);
}

int32_t ReadIniInt(const std::string& path, std::string_view section, std::string_view key,
                   int32_t def) {
    return IniDocument::Load(path).GetInt(section, key, def);
}

bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
    IniDocument doc;
    // The order matters: a file that cannot be read, or a name or value that is refused, ends the
    // call before Save touches the file.
    return IniDocument::TryLoad(path, &doc) && doc.SetString(section, key, value) && doc.Save(path);
}
