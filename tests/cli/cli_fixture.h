#pragma once

// mossvane-cli as a child process: a game folder with the stand-in tool,
// package files whose content tells the tool what to do, and the program's
// output, exit status and the tool's start and end marks.
#include "support/process_table.h"
#include "support/staged.h"
#include "support/standin.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clitest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::processesNaming;

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Where a run's standard streams go.
struct Streams {
    // stderr a terminal of that width (a pseudo-terminal whose other side the
    // process object reads); nullopt: a file.
    std::optional<unsigned short> columns;
    // stdout: a file; a file that is always full (/dev/full); closed; a
    // pipe whose reader has gone before the program writes; or stderr's
    // terminal (with columns).
    enum class Out { File, Full, Closed, GonePipe, Terminal } out = Out::File;
    // stdin a pipe that the test writes with input() and ends with endInput();
    // otherwise /dev/null.
    bool inputPipe = false;
    // The program's current folder; empty: the test's.
    std::string workingDirectory;
    // Programs and arguments that start the program: a launcher.
    std::vector<std::string> launcher;
};

// stderr a terminal of that width.
inline Streams terminal(unsigned short columns)
{
    Streams streams;
    streams.columns = columns;
    return streams;
}

// One run of the program.
class CliProcess {
public:
    CliProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment, const std::string& outputDir,
               const Streams& streams = {})
        : m_out(outputDir + "stdout.txt")
        , m_err(outputDir + "stderr.txt")
    {
        std::vector<std::string> argStrings = streams.launcher;
        argStrings.push_back(program);
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (!environment.count(entry.substr(0, entry.find('='))))
                envStrings.push_back(entry);
        }
        for (const auto& [name, value] : environment)
            envStrings.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int input[2] = {-1, -1};
        if (streams.inputPipe && ::pipe2(input, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
            m_input = input[1];
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        int output[2] = {-1, -1};
        switch (streams.out) {
        case Streams::Out::File:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
            break;
        case Streams::Out::Full:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
            break;
        case Streams::Out::Closed: posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO); break;
        case Streams::Out::Terminal: break; // below, with stderr
        case Streams::Out::GonePipe:
            // The reader goes before the program starts: its first write fails.
            if (::pipe2(output, O_CLOEXEC) == 0) {
                ::close(output[0]);
                output[0] = -1;
                posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
            }
            break;
        }
        if (!streams.workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, streams.workingDirectory.c_str());
        int terminal = -1;
        if (streams.columns) {
            winsize size{};
            size.ws_row = 24;
            size.ws_col = *streams.columns;
            if (::openpty(&m_terminal, &terminal, nullptr, nullptr, &size) == 0) {
                posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
                if (streams.out == Streams::Out::Terminal)
                    posix_spawn_file_actions_adddup2(&actions, terminal, STDOUT_FILENO);
                ::fcntl(m_terminal, F_SETFD, FD_CLOEXEC);
                ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
            }
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        // As a shell starts a command in the foreground: Ctrl+C and kill
        // handled as by default, whatever the test runner set.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            m_pid = 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (terminal >= 0)
            ::close(terminal);
        for (const int end : {input[0], output[0], output[1]}) {
            if (end >= 0)
                ::close(end);
        }
    }
    ~CliProcess()
    {
        if (m_pid != 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_terminal >= 0)
            ::close(m_terminal);
        endInput();
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool started() const { return m_pid != 0; }
    pid_t pid() const { return m_pid; }
    void signal(int sig) const { ::kill(m_pid, sig); }

    void input(const std::string& text) const
    {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(m_input, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    void endInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }

    // Waits until the program holds its stop requests (SIGTERM blocked), so
    // that a signal sent now reaches its handling rather than ending it.
    bool waitUntilHoldingStops(std::chrono::seconds limit = std::chrono::seconds(30)) const
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            std::string text;
            const int fd = ::open(("/proc/" + std::to_string(m_pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<std::size_t>(n));
            ::close(fd);
            std::istringstream status(text);
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigBlk:", 0) == 0
                    && (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The exit status; 1000 + the signal when a signal ended it.
    int wait()
    {
        if (!m_waited) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            m_waited = true;
        }
        return m_status;
    }

    std::string out() const { return testsupport::readFile(m_out); }
    // On a terminal: what reached it, once the program has ended.
    std::string err() const
    {
        if (m_terminal < 0)
            return testsupport::readFile(m_err);
        std::string text;
        char buffer[4096];
        // The other side is closed: read ends with EIO once all is read.
        for (ssize_t n; (n = ::read(m_terminal, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    std::string m_out;
    std::string m_err;
    int m_terminal = -1;
    int m_input = -1;
    pid_t m_pid = 0;
    bool m_waited = false;
    int m_status = -1;
};

// The program copied into a folder of its own, where it looks for its
// settings file and mossvane-uz.
inline std::string programIn(const std::string& dir)
{
    const std::string copy = dir + "mossvane-cli";
    fs::copy_file(testsupport::stagedPath(MOSSVANE_CLI_PATH), copy);
    return copy;
}

// A game folder with the stand-in, a Maps folder for the packages and a log
// of the tool's starts and ends.
class CliTest : public ::testing::Test {
protected:
    CliTest()
    {
        m_game = m_temp.dir("UnrealTournament");
        testsupport::installStandinTool(m_game);
        m_maps = m_temp.dir("Maps");
        m_log = m_temp.path() + "tool.log";
        // No settings file and no Wine prefix unless a test gives them.
        m_environment["MOSSVANE_STANDIN_LOG"] = m_log;
        m_environment["WINEPREFIX"] = m_temp.dir("no-prefix");
        m_environment["XDG_CONFIG_HOME"] = m_temp.dir("config");
    }

    static std::string cliPath() { return testsupport::stagedPath(MOSSVANE_CLI_PATH); }

    // A package whose first line holds the stand-in's words.
    std::string package(const std::string& relative, const std::string& words = "") const
    {
        return m_temp.file(relative, testsupport::standinContent(words));
    }

    std::unique_ptr<CliProcess> start(const std::vector<std::string>& args, const std::string& program = cliPath(),
                                      const Streams& streams = {})
    {
        auto process = std::make_unique<CliProcess>(program, args, m_environment,
                                                    m_temp.dir("run" + std::to_string(m_runs++)), streams);
        EXPECT_TRUE(process->started());
        return process;
    }

    // Runs the program to its end.
    struct Result {
        int status = -1;
        std::string out;
        std::string err;
        std::vector<std::string> lines;
    };
    Result run(const std::vector<std::string>& args, const std::string& program = cliPath(),
               const Streams& streams = {})
    {
        auto process = start(args, program, streams);
        Result result;
        result.status = process->wait();
        result.out = process->out();
        result.err = process->err();
        result.lines = linesOf(result.out);
        return result;
    }

    // The tool's marks ("start <file>", "end <file>"), in order.
    std::vector<std::string> toolLog() const { return linesOf(testsupport::readFile(m_log)); }
    int toolStarts() const
    {
        const auto lines = toolLog();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("start ", 0) == 0; }));
    }

    // Waits until done() holds.
    template <typename Done>
    static bool waitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Waits until the tool has started count times.
    bool waitForToolStarts(int count) const
    {
        return waitUntil([&] { return toolStarts() >= count; });
    }

    testsupport::TempDir m_temp;
    std::string m_game;
    std::string m_maps;
    std::string m_log;
    std::map<std::string, std::string> m_environment;
    int m_runs = 0;
};

} // namespace clitest
