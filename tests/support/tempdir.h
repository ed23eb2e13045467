#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh folder below the system's temporary folder, removed with everything
// in it when the object goes. path() ends in the separator.
class TempDir {
public:
    TempDir();
    // Below parent rather than the system's temporary folder; throws when no
    // folder can be made there.
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }

    // Creates the file (and its parent folders) below path() with the given
    // content and returns its full path.
    std::string file(const std::string& relative, const std::string& content = {}) const;

    // Creates the folder (and its parents) below path() and returns its full
    // path, ending in the separator.
    std::string dir(const std::string& relative) const;

private:
    std::string m_path;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// The names of the entries of a folder, sorted.
std::vector<std::string> namesIn(const std::string& dir);

// text with the line ends of a file that the program writes anew: "\r\n" on
// Windows, "\n" elsewhere.
std::string withNativeLineEnds(std::string text);

// path with each "/" turned into the system's separator.
std::string nativePath(std::string path);

} // namespace testsupport
