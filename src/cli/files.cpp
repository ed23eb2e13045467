/*
 * Turns the paths that a user gives into the list of files to work on. readPathList adds a list's
 * names to those of the command line, and packageFiles passes each one through fullPath into a
 * single walker, whose two methods call each other: one sorts a path by kind, the other reads a
 * folder. Trouble with a single path goes to a callback, so one bad path does not end the search.
 */
#include "cli/files.h"

#include "browser/directory_browser.h"
#include "platform/error.h"
#include "platform/filesystem.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <system_error>

namespace cli {

namespace {

// One object serves a whole packageFiles call, so m_seen spans all its PATHs. It holds references
// to the caller's vector and callback, which must outlive it.
class FolderWalk {
public:
    FolderWalk(bool recursive, std::vector<std::string>& files, const std::function<void(const std::string&)>& report)
        : m_recursive(recursive)
        , m_files(files)
        , m_report(report)
    {
    }

    // dir must end with a separator, since names are appended to it as plain text.
    void walk(const std::string& dir)
    {
        // A link back up would walk for ever; a folder reached twice is read once.
        std::error_code error;
        // When canonical fails the folder is still tried, so that a failure to read it gets
        // reported.
        const std::string identity = std::filesystem::canonical(dir, error).string();
        if (!error && !m_seen.insert(identity).second)
            return;
        const auto entries = platform::enumerateDirectory(dir);
        if (!entries) {
            m_report(dir + ": cannot read the folder: " + platform::lastSystemErrorText());
            return;
        }
        // Sub-folders wait until the whole folder is read, so its own files come before theirs.
        std::vector<std::string> folders;
        for (const platform::DirEntry& entry : *entries) {
            if (entry.name == "." || entry.name == "..")
                continue;
            if (entry.isDirectory)
                folders.push_back(platform::withSeparator(dir + entry.name));
            else if (browser::pictureForFile(entry.name) == browser::PicturePackage)
                take(dir + entry.name);
        }
        if (m_recursive) {
            for (const std::string& folder : folders)
                walk(folder);
        }
    }

    // A file that the walk found or that a PATH named.
    void take(const std::string& path, const std::string& given = {})
    {
        // Messages show a PATH as the user typed it; what the walk found has no such text and
        // shows its full path.
        const std::string& told = given.empty() ? path : given;
        switch (platform::pathKind(path)) {
        case platform::PathKind::File: m_files.push_back(path); break;
        case platform::PathKind::Folder: walk(platform::withSeparator(path)); break;
        case platform::PathKind::Other: m_report(told + ": not a regular file (a pipe, device or socket)"); break;
        case platform::PathKind::Missing: m_report(told + ": no such file or folder"); break;
        }
    }

private:
    const bool m_recursive;
    std::vector<std::string>& m_files;
    const std::function<void(const std::string&)>& m_report;
    std::set<std::string> m_seen;
};

bool isDotDot(const std::filesystem::path& part)
{
    return part == "..";
}

} // namespace

std::string fullPath(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path full(path);
    if (!full.is_absolute())
        full = fs::path(platform::currentDirectory()) / full;
    // "." and empty parts name nothing new; they go as text.
    fs::path clean;
    // The path up to and including the last "..". For /a/b/../c the loop leaves /a/b/.. here and
    // /a/b/../c in clean; if b is a plain folder the first resolves to /a, and the result is /a/c.
    fs::path upToDotDot;
    for (const fs::path& part : full) {
        if (part.empty() || part == ".")
            continue;
        clean /= part;
        if (isDotDot(part))
            upToDotDot = clean;
    }
    std::string text = clean.string();
    if (!upToDotDot.empty()) {
        std::error_code error;
        const fs::path resolved = fs::canonical(upToDotDot, error);
        // With nothing after the last "..", lexically_relative would give "." and leave it at the
        // end of the path.
        if (!error)
            text = (clean == upToDotDot ? resolved : resolved / clean.lexically_relative(upToDotDot)).string();
    }
    // Keep a folder's separator as it came.
    if (!path.empty() && platform::isSeparator(path.back()))
        text = platform::withSeparator(text);
    return text;
}

std::vector<std::string> packageFiles(const std::vector<std::string>& paths, bool recursive,
                                      const std::function<void(const std::string& message)>& report)
{
    std::vector<std::string> files;
    FolderWalk folders(recursive, files, report);
    for (const std::string& given : paths)
        folders.take(fullPath(given), given);
    return files;
}

std::optional<std::string> readPathList(const std::string& source, bool null, std::vector<std::string>& paths)
{
    const char end = null ? '\0' : '\n';
    const bool standardInput = source == "-";
    std::ifstream file;
    if (!standardInput) {
        file.open(source, std::ios::binary);
        if (!file)
            return source + ": cannot read the list: " + platform::lastSystemErrorText();
    }
    std::istream& in = standardInput ? std::cin : file;
    try {
        // getline also hands over a last name that lacks its end, and it clears name before each
        // read, so name can be moved from.
        for (std::string name; std::getline(in, name, end);) {
            if (!name.empty())
                paths.push_back(std::move(name));
        }
    } catch (const std::ios_base::failure&) {
        return source + ": cannot read the list: " + platform::lastSystemErrorText();
    }
    // Standard input reports a failed read only as its end.
    if (in.bad() || (standardInput && std::ferror(stdin)))
        return (standardInput ? std::string("standard input") : source)
            + ": cannot read the list: " + platform::lastSystemErrorText();
    return std::nullopt;
}

} // namespace cli
