#include "platform/atomicfile.h"

#include "platform/filesystem.h"

#include <atomic>

#include "platform/win32/windows_api.h"

namespace platform {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return m_h != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_h; }
    bool close()
    {
        if (!valid())
            return true;
        const bool ok = CloseHandle(m_h) != 0;
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

bool writeAll(HANDLE h, std::string_view data)
{
    while (!data.empty()) {
        const DWORD chunk = data.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0)
            return false;
        data.remove_prefix(written);
    }
    return true;
}

} // namespace

ReadResult readWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::Missing
                                                                               : ReadResult::Failed;
    }
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            content.clear();
            return ReadResult::Failed;
        }
        if (got == 0)
            break;
        content.append(buffer, got);
    }
    return ReadResult::Ok;
}

bool replaceFileAtomically(const std::string& path, std::string_view content)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    // The profile functions refuse a read-only file; so do we.
    if (existed && (attributes & FILE_ATTRIBUTE_READONLY))
        return false;

    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]))
        --cut;
    const std::string prefix = path.substr(0, cut);
    const std::string base = path.substr(cut);

    static std::atomic<unsigned> counter{0};
    std::string temp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        temp = prefix + "~" + base + "." + std::to_string(GetCurrentProcessId()) + "-"
            + std::to_string(GetTickCount() ^ (counter++ * 2654435761u)) + ".tmp";
        raw = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    Handle file(raw);
    if (!file.valid())
        return false;

    bool ok = writeAll(file.get(), content) && FlushFileBuffers(file.get()) != 0;
    ok = file.close() && ok;
    if (ok && existed && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Carry over what the user set on the old file (hidden, for one).
        const DWORD keep = attributes
            & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
               | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (keep)
            SetFileAttributesA(temp.c_str(), keep);
    }
    if (ok)
        ok = MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(temp.c_str());
    }
    return ok;
}

} // namespace platform
