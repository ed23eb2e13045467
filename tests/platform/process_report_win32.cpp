// A Windows child for the process tests: writes to the file named by its first
// argument what it was started with, one fact per line:
//   the start-up record's show-window flag and value ("show 1 0" when hidden),
//   its priority class, MOSSVANE_PROCESS_TEST, its current directory, whether
//   the handle whose number is its second argument reached it (a handle of
//   that number that is the file named by the third argument), and how many
//   processes share its console (1 when it got a new one).
#include "platform/win32/windows_api.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);

    const DWORD priority = GetPriorityClass(GetCurrentProcess());
    const char* variable = std::getenv("MOSSVANE_PROCESS_TEST");
    char cwd[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);

    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    // The number alone may name some other handle of this process.
    bool inherited = false;
    BY_HANDLE_FILE_INFORMATION viaNumber{};
    if (GetFileInformationByHandle(handle, &viaNumber)) {
        const HANDLE own = CreateFileA(argv[3], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        BY_HANDLE_FILE_INFORMATION viaName{};
        if (own != INVALID_HANDLE_VALUE && GetFileInformationByHandle(own, &viaName))
            inherited = viaName.dwVolumeSerialNumber == viaNumber.dwVolumeSerialNumber
                && viaName.nFileIndexHigh == viaNumber.nFileIndexHigh
                && viaName.nFileIndexLow == viaNumber.nFileIndexLow;
        if (own != INVALID_HANDLE_VALUE)
            CloseHandle(own);
    }

    DWORD sharing[8] = {};
    const DWORD consoleProcesses = GetConsoleProcessList(sharing, 8);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 3;
    std::fprintf(out, "show %d %u\n%s\n%s\n%s\n%s\nconsole %lu\n", (startup.dwFlags & STARTF_USESHOWWINDOW) ? 1 : 0,
                 static_cast<unsigned>(startup.wShowWindow), priority == NORMAL_PRIORITY_CLASS ? "normal" : "other",
                 variable ? variable : "<unset>", cwd, inherited ? "leaked" : "closed",
                 static_cast<unsigned long>(consoleProcesses));
    std::fclose(out);
    return 0;
}
