/*
 * Builds a command's text and keeps the run state that the running and terminating threads share.
 * beginRun opens the single run, endRun closes it, and noteTerminate records a code until then.
 */
#include "platform/process.h"

namespace platform {

std::string commandLineText(const CommandLine& command)
{
    std::string text;
    const auto append = [&text](const std::string& part) {
        if (!text.empty())
            text += ' ';
        if (part.find(' ') != std::string::npos)
            text += '"' + part + '"';
        else
            text += part;
    };
    append(command.program);
    for (const std::string& argument : command.arguments)
        append(argument);
    return text;
}

std::optional<int> GuardedProcess::beginRun()
{
    const std::lock_guard guard(m_lock);
    if (m_state != State::NotStarted)
        return -1; // one run per object
    m_state = State::Running;
    // With terminate(5) before the run, this returns 5 and a second run gets -1.
    if (!m_terminated)
        return std::nullopt;
    // Ended before it began: nothing is started.
    m_state = State::Ended;
    return m_terminateCode;
}

void GuardedProcess::endRun()
{
    const std::lock_guard guard(m_lock);
    m_state = State::Ended;
}

bool GuardedProcess::started() const
{
    const std::lock_guard guard(m_lock);
    return m_started;
}

bool GuardedProcess::wasTerminated() const
{
    const std::lock_guard guard(m_lock);
    return m_terminated;
}

// Takes no lock itself, so the caller must already hold m_lock.
bool GuardedProcess::noteTerminate(int exitCode)
{
    if (m_state == State::Ended)
        return false;
    // The first code wins: after 5, a later 9 still returns true but changes nothing.
    if (!m_terminated) {
        m_terminated = true;
        m_terminateCode = exitCode;
    }
    return true;
}

} // namespace platform
