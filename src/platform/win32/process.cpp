#include "platform/process.h"

#include "platform/win32/widepath.h"
#include "platform/win32/windows_api.h"

#include <vector>

namespace platform {

namespace {

// A new console, the normal priority class and a process group of its own.
constexpr DWORD kCreationFlags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP;
static_assert(kCreationFlags == 0x230);

} // namespace

int GuardedProcess::runAndWait(const CommandLine& command, std::uint16_t showWindow)
{
    if (const auto early = beginRun())
        return *early;
    std::wstring text = win32::toWide(commandLineText(command));
    // Standard input, output and error on the null device: a tool must
    // never wait on a pipe that nobody writes, as one inherited under wine
    // would be. Only that handle is handed down.
    SECURITY_ATTRIBUTES inherited{};
    inherited.nLength = sizeof inherited;
    inherited.bInheritHandle = TRUE;
    const HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listMemory(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    const bool haveList = null != INVALID_HANDLE_VALUE && listSize > 0
        && InitializeProcThreadAttributeList(list, 1, 0, &listSize)
        && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, const_cast<HANDLE*>(&null),
                                     sizeof null, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = showWindow;
    DWORD flags = kCreationFlags;
    if (haveList) {
        startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = null;
        startup.StartupInfo.hStdOutput = null;
        startup.StartupInfo.hStdError = null;
        startup.lpAttributeList = list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION created{};
    // The program is named as well as the command line, so that no other
    // program found by searching can start in its place.
    const std::wstring program = win32::toWide(command.program);
    const std::wstring folder = win32::toWide(command.workingDirectory);
    const BOOL made = CreateProcessW(program.c_str(), text.data(), nullptr, nullptr, haveList ? TRUE : FALSE, flags,
                                     nullptr, folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                                     &created);
    if (haveList)
        DeleteProcThreadAttributeList(list);
    if (null != INVALID_HANDLE_VALUE)
        CloseHandle(null);
    if (!made) {
        endRun();
        return -1;
    }
    CloseHandle(created.hThread);
    {
        const std::lock_guard guard(m_lock);
        m_handle = created.hProcess;
        m_started = true;
        // A terminate() that came while the process was being created.
        if (m_terminated)
            TerminateProcess(created.hProcess, static_cast<UINT>(m_terminateCode));
    }

    WaitForSingleObject(created.hProcess, INFINITE);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(created.hProcess, &code) != 0;
    {
        const std::lock_guard guard(m_lock);
        CloseHandle(created.hProcess);
        m_handle = nullptr;
        m_state = State::Ended;
    }
    return known ? static_cast<int>(code) : -1;
}

bool GuardedProcess::terminate(int exitCode)
{
    const std::lock_guard guard(m_lock);
    if (!noteTerminate(exitCode))
        return false;
    // A process that has ended but is not yet waited for refuses this; it
    // keeps its own exit code.
    if (m_handle)
        TerminateProcess(m_handle, static_cast<UINT>(exitCode));
    return true;
}

bool GuardedProcess::isRunning() const
{
    const std::lock_guard guard(m_lock);
    return m_handle != nullptr;
}

void restoreDefaultChildSignal() {}

unsigned usableCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

} // namespace platform
