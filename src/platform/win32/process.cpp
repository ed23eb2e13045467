#include "platform/process.h"

#include "platform/win32/windows_api.h"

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
    std::string text = commandLineText(command);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showWindow;
    PROCESS_INFORMATION created{};
    // The program is named as well as the command line, so that no other
    // program found by searching can start in its place.
    const char* directory = command.workingDirectory.empty() ? nullptr : command.workingDirectory.c_str();
    if (!CreateProcessA(command.program.c_str(), text.data(), nullptr, nullptr, FALSE, kCreationFlags, nullptr,
                        directory, &startup, &created)) {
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

// Windows runs its own programs; no wine stands between.
bool wineLocaleIsUtf8()
{
    return true;
}

bool runsThroughWine(const std::string& /*program*/)
{
    return false;
}

bool wineAvailable()
{
    return false;
}

CommandLine wineStartCommand()
{
    return {};
}

bool winePathPassesUnchanged(const std::string& /*path*/)
{
    return true;
}

} // namespace platform
