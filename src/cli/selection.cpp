/*
 * Sorts the files found for a run into those to take, those already compressed, and two counts of
 * files left out. Selection looks only at each file's name: it tries the exclude patterns first,
 * then the .uz ending, then the list of stock packages. That list is parsed from built-in text on
 * first use and kept in lower case, so lookups lower the name too. Pattern matching keeps letter
 * case and works in one loop that hands bracket sets to a helper.
 */
#include "cli/selection.h"

#include "platform/filesystem.h"

#include <algorithm>
#include <set>

namespace cli {

namespace {

// The stock list, one name a line, with # comments; built in from
// stock-packages.txt.
constexpr std::string_view kStockList =
#include "stock_packages.inc"
    ;

// Changes ASCII letters only, whatever the locale, so bytes of UTF-8 names outside ASCII stay as
// they are.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

const std::set<std::string>& stockNames()
{
    // Built once, on the first call; later calls share the same set, which is why a reference can
    // be returned.
    static const std::set<std::string> names = [] {
        std::set<std::string> set;
        std::string_view rest = kStockList;
        while (!rest.empty()) {
            // A last line without a newline gives npos: substr then takes all that is left, and
            // rest becomes empty, which ends the loop.
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
                line = line.substr(0, hash);
            // The '\r' is stripped so that a list with CRLF line ends gives the same names.
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
                line.remove_suffix(1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            if (!line.empty())
                set.insert(lowered(line));
        }
        return set;
    }();
    return names;
}

// One character of a [...] set at pattern[i]; i moves past it.
char setCharacter(std::string_view pattern, std::size_t& i)
{
    // A backslash that ends the pattern has nothing to escape and stands for itself.
    if (pattern[i] == '\\' && i + 1 < pattern.size())
        ++i;
    return pattern[i++];
}

// Matches name[0] against the set that starts after the '[' at pattern[i];
// i moves past its ']'. False with i unchanged when the set is not closed.
bool matchSet(std::string_view pattern, std::size_t& i, char c, bool& closed)
{
    std::size_t j = i + 1;
    const bool negated = j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^');
    if (negated)
        ++j;
    bool matched = false;
    bool first = true;
    // A ']' in first place, also after '!' or '^', is a member and not the end: []a] matches ']'
    // or 'a'.
    while (j < pattern.size() && (pattern[j] != ']' || first)) {
        first = false;
        const char low = setCharacter(pattern, j);
        char high = low;
        // A '-' just before the closing ']' is an ordinary member, so [a-] matches 'a' or '-'. A
        // reversed range such as [z-a] matches nothing.
        if (j + 1 < pattern.size() && pattern[j] == '-' && pattern[j + 1] != ']') {
            ++j;
            high = setCharacter(pattern, j);
        }
        if (c >= low && c <= high)
            matched = true;
    }
    closed = j < pattern.size();
    if (!closed)
        return false;
    i = j + 1;
    return matched != negated;
}

} // namespace

bool globMatches(std::string_view pattern, std::string_view name)
{
    // Iterative with one point to come back to at the last '*', so no
    // pattern costs more than the product of the lengths.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    // With *ab against aab, the star first takes nothing; 'b' then fails on the second 'a', so the
    // star takes one character and matching restarts at n = 1, which succeeds.
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t next = p;
            bool matched = false;
            if (pattern[p] == '?') {
                matched = true;
                next = p + 1;
            } else if (pattern[p] == '[') {
                bool closed = false;
                matched = matchSet(pattern, next, name[n], closed);
                // An unclosed '[' is an ordinary character, and only it is consumed.
                if (!closed) {
                    matched = name[n] == '[';
                    next = p + 1;
                }
            } else {
                std::size_t literal = p;
                if (pattern[p] == '\\' && p + 1 < pattern.size())
                    ++literal;
                matched = pattern[literal] == name[n];
                next = literal + 1;
            }
            if (matched) {
                p = next;
                ++n;
                continue;
            }
        }
        if (starP == std::string_view::npos)
            return false;
        p = starP + 1;
        n = ++starN;
    }
    // The name is used up; remaining stars can match the empty rest, anything else cannot.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool isStockPackage(std::string_view name)
{
    return stockNames().count(lowered(name)) != 0;
}

Selection selectFiles(std::vector<std::string> found, const std::vector<std::string>& excludes, bool includeStock)
{
    Selection selection;
    for (std::string& file : found) {
        const std::string name = platform::fileNameOf(file);
        // The order decides the group: an excluded .uz counts as excluded, and a compressed stock
        // package goes to compressed, not stock.
        if (std::any_of(excludes.begin(), excludes.end(),
                        [&](const std::string& pattern) { return globMatches(pattern, name); })) {
            ++selection.excluded;
        } else if (name.size() > 3 && lowered(name.substr(name.size() - 3)) == ".uz") {
            selection.compressed.push_back(std::move(file));
        } else if (!includeStock && isStockPackage(name)) {
            ++selection.stock;
        } else {
            selection.files.push_back(std::move(file));
        }
    }
    return selection;
}

} // namespace cli
