/*
 * Looks up one value in the text of a Wine registry file, without building a tree of keys.
 * findValue walks the lines once: a section line switches the wanted key on or off, and value
 * lines below it are parsed until the name matches. One LineReader is shared with the data
 * parsers, because a hex value may run over several lines. Names are unescaped to UTF-16 and
 * compared there with case folded; text results go back to UTF-8. findValue32 first redirects the
 * key when the file belongs to a 64-bit prefix.
 */
#include "platform/wine_registry.h"

#include "platform/inttext.h"
#include "platform/text.h"

#include <cstdint>
#include <vector>

// Wine's registry file: plain text, read alike on both builds.

namespace platform {
namespace wine {
namespace {

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;

// Wine stores strings as UTF-16; the file escapes every code unit outside
// ASCII. Raw bytes above ASCII are read as UTF-8, or as Latin-1 when they are
// not valid UTF-8.
void appendUtf8Char(std::u16string& out, std::string_view text, std::size_t& pos)
{
    if (const auto code = utf8::decode(text, pos)) {
        utf16::append(out, *code);
        return;
    }
    // The byte's value is its Latin-1 code point, so a lone 0xE9 becomes U+00E9. The cast to
    // unsigned keeps it from being sign-extended, and the step forward keeps the callers' loops
    // from standing still.
    out.push_back(static_cast<unsigned char>(text[pos]));
    ++pos;
}

// An unpaired surrogate goes on as its own code point.
std::string toUtf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (const auto code = utf16::decode(text, i)) {
            utf8::append(out, *code);
        } else {
            utf8::append(out, text[i]);
            ++i;
        }
    }
    return out;
}

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80)
            out.push_back(static_cast<char16_t>(text[pos++]));
        else
            appendUtf8Char(out, text, pos);
    }
    return out;
}

// ASCII and Latin-1 letters folded, as the rest of the program compares names.
char16_t foldCase(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c + 0x20;
    // 0xC0 to 0xDE are the Latin-1 capitals, 0x20 below their small letters: 0xC9 becomes 0xE9.
    // 0xD7 in their midst is the multiplication sign and has no case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    return c;
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Folding maps one code unit to one, so texts of different length cannot be equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

// Reads an escaped string from pos up to the unescaped terminator, which it
// skips. nullopt when the line ends first.
std::optional<std::u16string> parseString(std::string_view line, std::size_t& pos, char terminator)
{
    std::u16string out;
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == terminator) {
            ++pos;
            return out;
        }
        if (c != '\\') {
            if (static_cast<unsigned char>(c) < 0x80) {
                out.push_back(static_cast<char16_t>(c));
                ++pos;
            } else {
                appendUtf8Char(out, line, pos);
            }
            continue;
        }
        // A backslash as the last character escapes nothing, and the string has no terminator
        // either.
        if (++pos >= line.size())
            return std::nullopt;
        const char e = line[pos++];
        switch (e) {
        case 'a': out.push_back(u'\a'); break;
        case 'b': out.push_back(u'\b'); break;
        case 'e': out.push_back(u'\x1b'); break;
        case 'f': out.push_back(u'\f'); break;
        case 'n': out.push_back(u'\n'); break;
        case 'r': out.push_back(u'\r'); break;
        case 't': out.push_back(u'\t'); break;
        case 'v': out.push_back(u'\v'); break;
        case 'x': {
            // At most four digits, one UTF-16 code unit: "\x20ac" gives U+20AC, and a fifth digit
            // would be read as ordinary text. A letter beyond U+FFFF takes two such escapes, which
            // toUtf8 joins again.
            char16_t value = 0;
            int digits = 0;
            while (digits < 4 && pos < line.size() && hexDigit(line[pos]) >= 0) {
                value = static_cast<char16_t>(value * 16 + hexDigit(line[pos++]));
                ++digits;
            }
            // Without a digit the x stands for itself, as other unknown escapes do.
            if (digits == 0)
                out.push_back(u'x');
            else
                out.push_back(value);
            break;
        }
        default:
            // Octal, the first digit already read and up to two more: "\101" gives 1, then 8, then
            // 65, the letter A.
            if (e >= '0' && e <= '7') {
                char16_t value = static_cast<char16_t>(e - '0');
                for (int digits = 1; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits)
                    value = static_cast<char16_t>(value * 8 + (line[pos++] - '0'));
                out.push_back(value);
            } else if (static_cast<unsigned char>(e) < 0x80) {
                out.push_back(static_cast<char16_t>(e)); // \\ \" \[ \] and the like
            } else {
                // The byte may begin a UTF-8 sequence, so it is given back for the whole letter to
                // be decoded.
                --pos;
                appendUtf8Char(out, line, pos);
            }
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parseHexNumber(std::string_view text, std::size_t& pos)
{
    // Leaves pos on the first character that is no hex digit, where the callers check for the
    // closing bracket. More than eight digits wrap around in 32 bits.
    std::uint32_t value = 0;
    const std::size_t start = pos;
    while (pos < text.size() && hexDigit(text[pos]) >= 0)
        value = value * 16 + static_cast<std::uint32_t>(hexDigit(text[pos++]));
    if (pos == start)
        return std::nullopt;
    return value;
}

// Hands out the lines of a text one by one, without their line ends. The lines are views into that
// text, which must outlive them.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    bool next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // After a last line without a line break this lies past the end of the text, which the
        // test at the top of next() allows for. A final line break adds no empty line.
        m_pos = end + 1;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::string_view trimLeft(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Hex bytes "01,02,\" with continuation lines.
std::vector<unsigned char> parseHexBytes(std::string_view rest, LineReader& lines)
{
    std::vector<unsigned char> bytes;
    std::string_view line = rest;
    for (;;) {
        std::size_t pos = 0;
        bool continued = false;
        while (pos < line.size()) {
            const char c = line[pos];
            if (c == ',' || c == ' ' || c == '\t') {
                ++pos;
            } else if (c == '\\') {
                continued = true;
                // Whatever follows the backslash on this line is ignored.
                break;
            } else if (pos + 1 < line.size() && hexDigit(c) >= 0 && hexDigit(line[pos + 1]) >= 0) {
                bytes.push_back(static_cast<unsigned char>(hexDigit(c) * 16 + hexDigit(line[pos + 1])));
                pos += 2;
            } else {
                // Anything else, a single hex digit included, ends the value; the bytes read so
                // far are kept.
                return bytes;
            }
        }
        // Moves the caller's reader too, so the search goes on after the last line of the value. A
        // backslash on the file's last line ends the value like any other.
        if (!continued || !lines.next(line))
            return bytes;
        line = trimLeft(line);
    }
}

bool isTextType(std::uint32_t type)
{
    return type == kRegSz || type == kRegExpandSz;
}

RegistryValue textValue(std::u16string text)
{
    // Stored text usually carries its terminating NUL, and may hold more behind it; the result
    // ends before the first one.
    const auto nul = text.find(u'\0');
    if (nul != std::u16string::npos)
        text.resize(nul);
    return RegistryValue{RegistryValue::Kind::Text, toUtf8(text)};
}

// The data after "name=". The remaining lines of a hex value are consumed.
RegistryValue parseData(std::string_view data, LineReader& lines)
{
    RegistryValue other{RegistryValue::Kind::Other, {}};
    std::size_t pos = 0;
    if (data.starts_with('"')) {
        pos = 1;
        auto text = parseString(data, pos, '"');
        return text ? textValue(std::move(*text)) : other;
    }
    if (data.starts_with("str(")) {
        pos = 4;
        const auto type = parseHexNumber(data, pos);
        // The number must be followed by exactly this, as in str(2):"text". pos never exceeds the
        // length here, so substr cannot throw.
        if (!type || data.substr(pos, 3) != "):\"")
            return other;
        pos += 3;
        auto text = parseString(data, pos, '"');
        return text && isTextType(*type) ? textValue(std::move(*text)) : other;
    }
    if (data.starts_with("hex(")) {
        pos = 4;
        const auto type = parseHexNumber(data, pos);
        if (!type || data.substr(pos, 2) != "):")
            return other;
        // Read before the type is looked at, so that the lines of a value that is not text are
        // consumed as well.
        const auto bytes = parseHexBytes(data.substr(pos + 2), lines);
        if (!isTextType(*type))
            return other;
        std::u16string text;
        // Two bytes make a code unit, the low one first: ac,20 gives 0x20AC. An odd byte at the
        // end is dropped.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        return textValue(std::move(text));
    }
    // The bytes are thrown away; the call only moves the reader past the value.
    if (data.starts_with("hex:"))
        parseHexBytes(data.substr(4), lines);
    return other; // dword:, hex: and anything else
}

} // namespace

std::optional<RegistryValue> findValue(std::string_view fileText, std::string_view keyPath, std::string_view valueName)
{
    LineReader lines(fileText);
    std::string_view line;
    // The first line must match exactly, or the text is not searched at all. The result is then
    // nullopt, the same as for a missing key.
    if (!lines.next(line) || line != "WINE REGISTRY Version 2")
        return std::nullopt;

    const std::u16string wantedKey = toUtf16(keyPath);
    const std::u16string wantedName = toUtf16(valueName);
    bool inKey = false;
    std::optional<RegistryValue> found;
    while (lines.next(line)) {
        if (line.starts_with('[')) {
            // The wanted section has ended without the value. A later section of the same name is
            // not looked at.
            if (found)
                break;
            std::size_t pos = 1;
            // Key names are escaped in the file, so keyPath is given with single backslashes. What
            // follows the closing bracket is ignored.
            const auto key = parseString(line, pos, ']');
            inKey = key && equalsIgnoringCase(*key, wantedKey);
            // From here on the key is known to exist: if no value matches, this default
            // RegistryValue is returned instead of nullopt.
            if (inKey)
                found = RegistryValue{};
            continue;
        }
        if (!inKey)
            continue;
        std::u16string name;
        std::size_t pos = 0;
        // The key's default value has no name; it is found with an empty valueName.
        if (line.starts_with('@')) {
            pos = 1;
        } else if (line.starts_with('"')) {
            pos = 1;
            auto parsed = parseString(line, pos, '"');
            if (!parsed)
                continue;
            name = std::move(*parsed);
        } else {
            continue; // comments and #time= style metadata
        }
        if (pos >= line.size() || line[pos] != '=')
            continue;
        // Parsed before the names are compared, so that the reader also passes the further lines
        // of values that are not wanted. Of two values with the same name the first counts.
        RegistryValue value = parseData(line.substr(pos + 1), lines);
        if (equalsIgnoringCase(name, wantedName))
            return value;
    }
    return found;
}

std::optional<RegistryValue> findValue32(std::string_view fileText, std::string_view keyPath,
                                         std::string_view valueName)
{
    bool win64 = false;
    LineReader lines(fileText);
    std::string_view line;
    // The architecture is noted above the first section, so the search stops there. findValue then
    // starts again from the top with a reader of its own.
    while (lines.next(line) && !line.starts_with('[')) {
        if (line == "#arch=win64")
            win64 = true;
    }
    constexpr std::string_view software = "software\\";
    // Only keys below Software are redirected, in whatever case the caller writes it.
    if (win64 && keyPath.size() >= software.size()
        && equalsIgnoringCase(toUtf16(keyPath.substr(0, software.size())), toUtf16(software))) {
        // Software\Game becomes Software\Wow6432Node\Game, where a 64-bit prefix keeps the entries
        // of 32-bit programs.
        const std::string redirected = std::string(keyPath.substr(0, software.size())) + "Wow6432Node\\"
            + std::string(keyPath.substr(software.size()));
        return findValue(fileText, redirected, valueName);
    }
    return findValue(fileText, keyPath, valueName);
}

// Compares two UTF-8 names by the same rule that findValue uses for keys and values.
bool sameName(std::string_view a, std::string_view b)
{
    return equalsIgnoringCase(toUtf16(a), toUtf16(b));
}

} // namespace wine

} // namespace platform
