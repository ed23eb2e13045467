/*
 * Answers questions about paths from their text alone, without touching the disk. isSeparator
 * holds the platform's rule for what ends a path component, and withSeparator and fileNameOf build
 * on it. driveIndexOf closes both the path and each drive's root with withSeparator, then picks
 * the longest root that startsWith finds at the front of the path.
 */
#include "platform/drives.h"
#include "platform/filesystem.h"

namespace platform {

bool isSeparator(char c)
{
#ifdef _WIN32
    // The colon counts too, so withSeparator leaves "C:" alone and fileNameOf("C:a.txt") is
    // "a.txt".
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

std::string withSeparator(std::string dir)
{
    // An empty path stays empty; a separator added to it would name the root.
    if (!dir.empty() && !isSeparator(dir.back()))
        dir.push_back(kSeparator);
    return dir;
}

std::string fileNameOf(const std::string& path)
{
    // A path that ends in a separator gives an empty name.
    std::size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    return path.substr(start);
}

bool isRootDirectory(const std::string& dir)
{
#ifdef _WIN32
    // Any length but 3 yields 0, which is no letter, so the indexing below is never reached for
    // shorter text.
    const auto letter = static_cast<unsigned char>(dir.size() == 3 ? dir[0] : 0);
    const bool isLetter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
    return isLetter && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/');
#else
    // "//" is where a confirmed root lands: the folder and one more separator.
    return !dir.empty() && dir.find_first_not_of('/') == std::string::npos;
#endif
}

namespace {

bool startsWith(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size())
        return false;
#ifdef _WIN32
    // Drive letters and folder names on Windows do not tell case apart.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        auto a = static_cast<unsigned char>(text[i]);
        auto b = static_cast<unsigned char>(prefix[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a + ('a' - 'A'));
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b + ('a' - 'A'));
        const bool slashes = (a == '\\' || a == '/') && (b == '\\' || b == '/');
        if (a != b && !slashes)
            return false;
    }
    return true;
#else
    return text.compare(0, prefix.size(), prefix) == 0;
#endif
}

} // namespace

std::size_t driveIndexOf(const std::vector<Drive>& drives, const std::string& path)
{
    // A folder given without its closing separator still lies on the drive
    // whose root it names.
    const std::string dir = withSeparator(path);
    // Index 0 is also the answer when no root matches or drives is empty, so it does not prove a
    // match.
    std::size_t best = 0;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string root = withSeparator(drives[i].root);
        // With roots "/" and "/media/usb/", "/media/usb/a" matches both and the longer wins, while
        // "/media/usb2" matches only "/". Between equal roots the first stays.
        if (root.size() > bestLength && startsWith(dir, root)) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}

} // namespace platform
