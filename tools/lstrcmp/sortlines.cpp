// Reads lines (8-bit, in the ANSI code page) from stdin and writes them back
// sorted with lstrcmpA. A line that compares equal to the one before it is
// marked with a leading "= " so that ties show up.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main()
{
    // Bytes in, bytes out: no CRLF translation, no end at ^Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);

    std::vector<std::string> lines;
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        lines.push_back(line);

    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return lstrcmpA(a.c_str(), b.c_str()) < 0; });

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && lstrcmpA(lines[i - 1].c_str(), lines[i].c_str()) == 0)
            std::fputs("= ", stdout);
        std::fputs(lines[i].c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
