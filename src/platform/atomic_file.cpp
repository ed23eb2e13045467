#include "platform/atomicfile.h"

#include "platform/locked_file.h"

// What both systems' halves share: editFileLocked over each one's steps.
namespace platform {

bool editFileLocked(const std::string& path, const std::function<bool(std::string& content)>& edit)
{
    const std::unique_ptr<detail::LockedFile> file = detail::LockedFile::open(path);
    if (!file)
        return false;
    const auto fail = [&] {
        file->discardIfMade();
        return false;
    };
    std::string content;
    if (!file->read(content) || !edit(content))
        return fail();
    switch (file->replace(content)) {
    case detail::LockedFile::Replaced::Yes: return true;
    case detail::LockedFile::Replaced::Failed: return fail();
    case detail::LockedFile::Replaced::NoTemporary: break;
    }
    // A writable file in a folder we may not write into, as the Windows
    // profile functions manage too.
    return file->writeInPlace(content) || fail();
}

WriteResult writeNewFile(const std::string& path, std::string_view content, bool replace,
                         const std::function<bool(const std::string& temporary)>& check)
{
    return writeNewFile(
        path, [&](const PieceWriter& put) { return put(content); }, replace, check);
}

bool replaceFileAtomically(const std::string& path, std::string_view content)
{
    return editFileLocked(path, [content](std::string& text) {
        text.assign(content);
        return true;
    });
}

} // namespace platform
