#include "platform/profile.h"

#include "platform/atomicfile.h"
#include "platform/inttext.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// The longest value a read returns; longer values arrive cut, as with the
// 2048-byte buffer of the Windows profile functions.
constexpr std::size_t kMaxValueLength = 2047;

#ifdef _WIN32
constexpr std::string_view kNativeLineEnd = "\r\n";
#else
constexpr std::string_view kNativeLineEnd = "\n";
#endif

struct Line {
    std::string text; // without its line end
    std::string end;  // "\n", "\r\n" or empty for a last line without one
};

enum class LineKind { Other, Section, Key };

struct Parsed {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed and unquoted
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// CR, LF and CR LF each end a line, as the Windows profile functions read.
std::vector<Line> splitLines(std::string_view content)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t brk = content.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            lines.push_back({std::string(content.substr(start)), {}});
            break;
        }
        const std::size_t endSize = content.substr(brk, 2) == "\r\n" ? 2 : 1;
        lines.push_back({std::string(content.substr(start, brk - start)), std::string(content.substr(brk, endSize))});
        start = brk + endSize;
    }
    return lines;
}

Parsed parseLine(std::string_view text, bool first)
{
    // Editors such as Notepad put a byte order mark in front of the first line.
    if (first && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::string_view t = trim(text);
    Parsed p;
    if (t.empty() || t.front() == ';')
        return p;
    if (t.front() == '[') {
        std::string_view name = t.substr(1);
        const std::size_t close = name.find(']');
        if (close != std::string_view::npos)
            name = name.substr(0, close);
        p.kind = LineKind::Section;
        p.name = trim(name);
        return p;
    }
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return p;
    p.name = trim(t.substr(0, eq));
    if (p.name.empty())
        return p;
    p.kind = LineKind::Key;
    std::string_view value = trim(t.substr(eq + 1));
    // A value in matching quotes is read without them, as Windows does.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    p.value = value;
    return p;
}

std::optional<std::string> findValue(std::string_view content, std::string_view section, std::string_view key)
{
    const std::vector<Line> lines = splitLines(content);
    bool inSection = false;
    bool sectionSeen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = parseLine(lines[i].text, i == 0);
        if (p.kind == LineKind::Section) {
            // Only the first section of that name counts.
            if (sectionSeen)
                return std::nullopt;
            inSection = sameName(p.name, section);
            sectionSeen = inSection;
        } else if (inSection && p.kind == LineKind::Key && sameName(p.name, key)) {
            return std::string(p.value.substr(0, kMaxValueLength));
        }
    }
    return std::nullopt;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Sets the key in the first section of the name: in place when it is there,
// else after the section's last key, else in a new section at the end.
void setKey(std::vector<Line>& lines, const std::string& lineEnd, const std::string& section, const std::string& key,
            const std::string& value)
{
    std::optional<std::size_t> header;
    std::optional<std::size_t> lastKey;
    std::optional<std::size_t> match;
    std::optional<std::size_t> lastFilled;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = parseLine(lines[i].text, i == 0);
        if (p.kind == LineKind::Section) {
            if (header)
                break;
            if (sameName(p.name, section))
                header = i;
        } else if (header) {
            if (!trim(lines[i].text).empty())
                lastFilled = i;
            if (p.kind == LineKind::Key) {
                lastKey = i;
                if (sameName(p.name, key)) {
                    match = i;
                    break;
                }
            }
        }
    }

    const auto insertAt = [&](std::size_t pos, Line line) {
        if (pos > 0 && lines[pos - 1].end.empty())
            lines[pos - 1].end = lineEnd;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
    };

    if (match) {
        // Keep the key as the file spells it; only the value changes.
        const std::string_view t = trim(lines[*match].text);
        const std::string_view oldKey = trim(t.substr(0, t.find('=')));
        lines[*match].text = std::string(oldKey) + "=" + value;
    } else if (header) {
        // After the last key; in a section of comments only, after them, so
        // that a comment under the header stays there.
        insertAt(lastKey.value_or(lastFilled.value_or(*header)) + 1, {key + "=" + value, lineEnd});
    } else {
        insertAt(lines.size(), {"[" + section + "]", lineEnd});
        insertAt(lines.size(), {key + "=" + value, lineEnd});
    }
}

} // namespace

std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& def)
{
    std::string content;
    if (readWholeFile(file, content) != ReadResult::Ok)
        return def;
    return findValue(content, section, key).value_or(def);
}

int readProfileInt(const std::string& file, const std::string& section, const std::string& key, int def)
{
    std::string content;
    if (readWholeFile(file, content) != ReadResult::Ok)
        return def;
    const std::optional<std::string> value = findValue(content, section, key);
    if (!value)
        return def;
    // A profile integer is decimal, or hexadecimal after "0x", "0X" or "$";
    // the bare "x" that the general integer rule also takes is text here.
    const std::size_t first = value->find_first_not_of(' ');
    if (first != std::string::npos && ((*value)[first] == 'x' || (*value)[first] == 'X'))
        return def;
    return strToInt(*value).value_or(def);
}

bool writeProfileStrings(const std::string& file, const std::string& section, const std::vector<ProfileEntry>& entries)
{
    // Names and values that could not be read back as written are refused
    // rather than corrupting the file.
    if (trim(section).empty() || hasLineBreak(section) || section.find(']') != std::string::npos)
        return false;
    for (const ProfileEntry& entry : entries) {
        if (trim(entry.key).empty() || hasLineBreak(entry.key) || hasLineBreak(entry.value)
            || entry.key.find('=') != std::string::npos)
            return false;
    }
    // A file that exists but cannot be read is not overwritten: that would
    // lose what it holds.
    return editFileLocked(file, [&](std::string& content) {
        std::vector<Line> lines = splitLines(content);
        // New lines take the file's own line end, that of its first line.
        std::string lineEnd(kNativeLineEnd);
        for (const Line& line : lines) {
            if (!line.end.empty()) {
                lineEnd = line.end;
                break;
            }
        }
        for (const ProfileEntry& entry : entries)
            setKey(lines, lineEnd, section, entry.key, entry.value);
        content.clear();
        for (const Line& line : lines) {
            content += line.text;
            content += line.end;
        }
        return true;
    });
}

bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    return writeProfileStrings(file, section, {{key, value}});
}

} // namespace platform
