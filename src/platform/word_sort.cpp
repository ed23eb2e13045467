// The Windows word sort, for names that arrive as UTF-8 bytes.
//
// Every character becomes zero, one or two collation elements, each with a
// primary weight (the letter or symbol), a secondary one (the accent) and a
// tertiary one (the case). Names compare by primary weights first, then by the
// first accent that differs, then by the first case that differs. Hyphens,
// apostrophes, dashes and control characters carry no element; they only
// decide between names that are otherwise equal. The raw bytes break the last
// ties so that distinct names never compare equal.
//
// The weights follow what lstrcmpA was seen to do with Windows-1252 names, so
// the characters of that code page get their Windows place here too, whether
// they come as U+0080..U+00FF or as the code page's other letters and signs
// (euro, dashes, curly quotes, Š, Œ, ...). Any other byte sorts after the
// letters by its value.

#include "platform/word_sort.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform::wordsort {

namespace {

struct Element {
    std::uint16_t primary = 0;
    std::uint8_t accent = 0;
    std::uint8_t form = 0;
};

// The case level. Superscript digits differ from plain ones here.
enum Form : std::uint8_t { Lower = 0, Upper, Superscript };

// Kinds of the characters that only break ties, in the order they sort at
// the same place.
enum Special : std::uint8_t {
    NotSpecial = 0,
    Control,
    Apostrophe,
    Hyphen,
    EnDash,
    EmDash,
};

struct Unit {
    std::uint8_t count = 0; // elements: 0 for the ignored characters
    std::uint8_t special = NotSpecial;
    Element elements[2];
};

// Character ids: 0..255 are U+0000..U+00FF, then the 32 places 0x80..0x9F of
// Windows-1252 (its euro, quotes, dashes, Š, Œ, ...), then raw bytes.
constexpr int kCodePageBase = 256;
constexpr int kRawBase = kCodePageBase + 32;
constexpr int kUnits = kRawBase + 256;

constexpr int cp(int windowsByte)
{
    return windowsByte >= 0x80 && windowsByte < 0xA0 ? kCodePageBase + windowsByte - 0x80 : windowsByte;
}

enum Accent : std::uint8_t {
    NoAccent = 0,
    Ordinal, // ª º
    Acute,
    Grave,
    Circumflex,
    Diaeresis,
    Tilde,
    Ring,
    Cedilla,
    Stroke,
    Eth,
    Caron,
    Hook,
};

// Symbols in ascending order, then the digits, then the letters.
constexpr int kSymbols[] = {
    ' ',      0xA0,     '\t',     '\n',     '\v',     '\f',     '\r',     '!',      '"',      '#',      '$',
    '%',      '&',      '(',      ')',      '*',      ',',      '.',      '/',      ':',      ';',      '?',
    '@',      '[',      '\\',     ']',      '^',      '_',      '`',      '{',      '|',      '}',      '~',
    0xA1,     0xA6,     0xA8,     0xAF,     0xB4,     0xB8,     0xBF,     cp(0x98), cp(0x91), cp(0x92), cp(0x82),
    cp(0x93), cp(0x94), cp(0x84), cp(0x8B), cp(0x9B), 0xA2,     0xA3,     0xA4,     0xA5,     cp(0x80), '+',
    '<',      '=',      '>',      0xB1,     0xAB,     0xBB,     0xD7,     0xF7,     0xA7,     0xA9,     0xAC,
    0xAE,     0xB0,     0xB5,     0xB6,     0xB7,     cp(0x85), cp(0x86), cp(0x87), cp(0x95), cp(0x89),
};
// The vulgar fractions sort as numbers between 0 and 1.
constexpr int kDigits[] = {'0', 0xBC, 0xBD, 0xBE, '1', '2', '3', '4', '5', '6', '7', '8', '9'};

constexpr std::uint16_t kFirstSymbol = 1;
constexpr std::uint16_t kFirstDigit = kFirstSymbol + std::size(kSymbols);
constexpr std::uint16_t kFirstLetter = kFirstDigit + std::size(kDigits);
// After z: the second element of ™, then the raw bytes.
constexpr std::uint16_t kAfterLetters = kFirstLetter + 26;
constexpr std::uint16_t kFirstRaw = kAfterLetters + 1;

struct Table {
    std::array<Unit, kUnits> units{};

    constexpr Unit& unit(int id) { return units[static_cast<std::size_t>(id)]; }

    constexpr std::uint16_t letterWeight(char lower) const
    {
        return static_cast<std::uint16_t>(kFirstLetter + (lower - 'a'));
    }

    constexpr void one(int id, std::uint16_t primary, std::uint8_t accent = NoAccent, std::uint8_t form = Lower)
    {
        unit(id).count = 1;
        unit(id).elements[0] = Element{primary, accent, form};
    }

    constexpr void letter(int id, char base, std::uint8_t accent, bool upper)
    {
        one(id, letterWeight(base), accent, upper ? Upper : Lower);
    }

    // Both forms of a letter: the lower case one at lowerId, its capital 0x20
    // below in Latin-1.
    constexpr void pair(int lowerId, char base, std::uint8_t accent)
    {
        letter(lowerId, base, accent, false);
        letter(lowerId - 0x20, base, accent, true);
    }

    constexpr void two(int id, std::uint16_t first, std::uint16_t second, bool upper)
    {
        unit(id).count = 2;
        unit(id).elements[0] = Element{first, NoAccent, upper ? Upper : Lower};
        unit(id).elements[1] = Element{second, NoAccent, upper ? Upper : Lower};
    }

    constexpr void special(int id, Special kind)
    {
        unit(id).count = 0;
        unit(id).special = kind;
    }

    constexpr Table()
    {
        for (std::size_t i = 0; i < std::size(kSymbols); ++i)
            one(kSymbols[i], std::uint16_t(kFirstSymbol + i));
        for (std::size_t i = 0; i < std::size(kDigits); ++i)
            one(kDigits[i], std::uint16_t(kFirstDigit + i));
        // The modifier circumflex is taken for "^" itself.
        unit(cp(0x88)) = unit('^');
        one(0xB9, kFirstDigit + 4, NoAccent, Superscript);
        one(0xB2, kFirstDigit + 5, NoAccent, Superscript);
        one(0xB3, kFirstDigit + 6, NoAccent, Superscript);

        for (char c = 'a'; c <= 'z'; ++c)
            pair(c, c, NoAccent);
        one(0xAA, letterWeight('a'), Ordinal);
        one(0xBA, letterWeight('o'), Ordinal);

        constexpr struct {
            int lower;
            char base;
            std::uint8_t accent;
        } accented[] = {
            {0xE0, 'a', Grave},     {0xE1, 'a', Acute},      {0xE2, 'a', Circumflex}, {0xE3, 'a', Tilde},
            {0xE4, 'a', Diaeresis}, {0xE5, 'a', Ring},       {0xE7, 'c', Cedilla},    {0xE8, 'e', Grave},
            {0xE9, 'e', Acute},     {0xEA, 'e', Circumflex}, {0xEB, 'e', Diaeresis},  {0xEC, 'i', Grave},
            {0xED, 'i', Acute},     {0xEE, 'i', Circumflex}, {0xEF, 'i', Diaeresis},  {0xF0, 'd', Eth},
            {0xF1, 'n', Tilde},     {0xF2, 'o', Grave},      {0xF3, 'o', Acute},      {0xF4, 'o', Circumflex},
            {0xF5, 'o', Tilde},     {0xF6, 'o', Diaeresis},  {0xF8, 'o', Stroke},     {0xF9, 'u', Grave},
            {0xFA, 'u', Acute},     {0xFB, 'u', Circumflex}, {0xFC, 'u', Diaeresis},  {0xFD, 'y', Acute},
        };
        for (const auto& a : accented)
            pair(a.lower, a.base, a.accent);
        letter(0xFF, 'y', Diaeresis, false);
        letter(cp(0x9F), 'y', Diaeresis, true);
        letter(cp(0x9A), 's', Caron, false);
        letter(cp(0x8A), 's', Caron, true);
        letter(cp(0x9E), 'z', Caron, false);
        letter(cp(0x8E), 'z', Caron, true);
        letter(cp(0x83), 'f', Hook, false);

        // Ligatures and the like sort as their spelling.
        two(0xE6, letterWeight('a'), letterWeight('e'), false);
        two(0xC6, letterWeight('a'), letterWeight('e'), true);
        two(cp(0x9C), letterWeight('o'), letterWeight('e'), false);
        two(cp(0x8C), letterWeight('o'), letterWeight('e'), true);
        two(0xDF, letterWeight('s'), letterWeight('s'), false);
        two(0xFE, letterWeight('t'), letterWeight('h'), false);
        two(0xDE, letterWeight('t'), letterWeight('h'), true);
        two(cp(0x99), letterWeight('t'), kAfterLetters, false);

        special('\'', Apostrophe);
        special('-', Hyphen);
        special(cp(0x96), EnDash);
        special(cp(0x97), EmDash);
        for (int c = 0; c < 0x20; ++c)
            if (c < '\t' || c > '\r')
                special(c, Control);
        for (int c = 0x7F; c < 0xA0; ++c)
            special(c, Control);
        // The soft hyphen counts for nothing at all.
        special(0xAD, NotSpecial);

        for (int b = 0; b < 256; ++b)
            one(kRawBase + b, std::uint16_t(kFirstRaw + b));
    }
};

constexpr Table kTable;

// The id of the character at p, advancing p past it.
inline int decode(const unsigned char*& p, const unsigned char* end)
{
    const std::string_view text(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
    std::size_t length = 0;
    if (const auto code = utf8::decode(text, length)) {
        if (*code < 0x100) {
            p += length;
            return int(*code);
        }
        if (const int place = utf8::windows1252Place(*code)) {
            p += length;
            return cp(place);
        }
    }
    const unsigned char b = *p;
    ++p;
    return kRawBase + b;
}

// Walks the collation elements of a name, leaving out the ignored characters.
class Elements {
public:
    Elements(const unsigned char* p, const unsigned char* end) : p_(p), end_(end) {}

    bool next(Element& e)
    {
        if (pending_) {
            e = *pending_;
            pending_ = nullptr;
            return true;
        }
        while (p_ != end_) {
            const Unit* u;
            if (*p_ < 0x80) {
                u = &kTable.units[*p_++];
            } else {
                u = &kTable.units[static_cast<std::size_t>(decode(p_, end_))];
            }
            if (u->count == 0)
                continue;
            e = u->elements[0];
            if (u->count == 2)
                pending_ = &u->elements[1];
            return true;
        }
        return false;
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
    const Element* pending_ = nullptr;
};

// Walks the tie-breaking characters of a name with their places, counted in
// collation elements before them.
class Specials {
public:
    Specials(const unsigned char* p, const unsigned char* end) : p_(p), end_(end) {}

    bool next(std::uint32_t& place, std::uint8_t& kind)
    {
        while (p_ != end_) {
            const Unit& u = kTable.units[static_cast<std::size_t>(decode(p_, end_))];
            if (u.special != NotSpecial) {
                place = place_;
                kind = u.special;
                return true;
            }
            place_ += u.count;
        }
        return false;
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
    std::uint32_t place_ = 0;
};

inline int sign(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A tie-breaker further right in the name sorts first; at the same place the
// kinds keep their order; fewer tie-breakers sort first.
int compareSpecials(const unsigned char* a, const unsigned char* aEnd, const unsigned char* b,
                    const unsigned char* bEnd)
{
    Specials sa(a, aEnd), sb(b, bEnd);
    for (;;) {
        std::uint32_t placeA = 0, placeB = 0;
        std::uint8_t kindA = 0, kindB = 0;
        const bool hasA = sa.next(placeA, kindA);
        const bool hasB = sb.next(placeB, kindB);
        if (!hasA || !hasB)
            return sign(hasA, hasB);
        if (placeA != placeB)
            return placeA > placeB ? -1 : 1;
        if (kindA != kindB)
            return sign(kindA, kindB);
    }
}

inline const unsigned char* bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Latin-1 capitals are U+00C0..U+00DE without U+00D7, in UTF-8 C3 80..C3 9E.
inline unsigned char foldAfter(unsigned char previous, unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (previous == 0xC3 && c >= 0x80 && c <= 0x9E && c != 0x97)
        return c + 0x20;
    return c;
}

} // namespace

int compare(std::string_view a, std::string_view b)
{
    const unsigned char *pa = bytes(a), *aEnd = pa + a.size();
    const unsigned char *pb = bytes(b), *bEnd = pb + b.size();

    // An equal run of ASCII gives equal elements and leaves both names at the
    // start of a character.
    std::size_t same = 0;
    const std::size_t shorter = std::min(a.size(), b.size());
    while (same < shorter && pa[same] == pb[same] && pa[same] < 0x80)
        ++same;

    Elements ea(pa + same, aEnd), eb(pb + same, bEnd);
    int accent = 0, form = 0;
    for (;;) {
        Element x, y;
        const bool hasA = ea.next(x);
        const bool hasB = eb.next(y);
        if (!hasA || !hasB) {
            if (hasA != hasB)
                return hasA ? 1 : -1;
            break;
        }
        if (x.primary != y.primary)
            return x.primary < y.primary ? -1 : 1;
        if (accent == 0)
            accent = sign(x.accent, y.accent);
        if (form == 0)
            form = sign(x.form, y.form);
    }
    if (accent != 0)
        return accent;
    if (form != 0)
        return form;
    if (const int special = compareSpecials(pa, aEnd, pb, bEnd))
        return special;
    if (const int raw = std::memcmp(pa, pb, shorter))
        return raw < 0 ? -1 : 1;
    return sign(int(a.size() > b.size()), int(a.size() < b.size()));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const unsigned char *pa = bytes(a), *pb = bytes(b);
    unsigned char previousA = 0, previousB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (pa[i] != pb[i] && foldAfter(previousA, pa[i]) != foldAfter(previousB, pb[i]))
            return false;
        previousA = pa[i];
        previousB = pb[i];
    }
    return true;
}

std::string caseFoldKey(std::string_view text)
{
    std::string key(text);
    unsigned char previous = 0;
    for (char& c : key) {
        const unsigned char original = static_cast<unsigned char>(c);
        c = static_cast<char>(foldAfter(previous, original));
        previous = original;
    }
    return key;
}

} // namespace platform::wordsort
