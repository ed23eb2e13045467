#include "platform/process.h"
#include "platform/wine.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

bool isWindowsExecutable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char magic[2] = {};
    const ssize_t got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    return got == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// The first executable regular file called name in a folder of PATH; empty
// when there is none. Empty PATH entries (the current folder) are not searched.
std::string findOnPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty() || dir.front() != '/')
            continue;
        std::string candidate(dir);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The locale that wine will read from our environment, as setlocale(LC_ALL,
// "") picks it for character handling.
std::string localeName()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

// True when wine, started with our environment, reads names as UTF-8 and
// gives Windows programs code page 1252: the languages for which Windows
// uses that code page, and the C locale, which wine takes as US English.
bool localeIsUtf8(const std::string& name)
{
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, name.c_str(), locale_t{});
    if (!locale)
        return false; // wine would fall back to the C locale's ASCII
    const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    ::freelocale(locale);
    return utf8;
}

bool localeIsUtf8With1252()
{
    const std::string name = localeName();
    if (!localeIsUtf8(name))
        return false;
    const std::string language = name.substr(0, name.find_first_of("_.@"));
    static constexpr std::array<std::string_view, 25> kLanguages = {"C",  "POSIX", "en", "de", "fr", "es", "it",
                                                                    "pt", "nl",    "da", "sv", "nb", "nn", "no",
                                                                    "fi", "is",    "ca", "eu", "gl", "ga", "af",
                                                                    "id", "ms",    "sw", "fo"};
    return std::find(kLanguages.begin(), kLanguages.end(), language) != kLanguages.end();
}

// Code points that Windows-1252 holds beyond ASCII.
bool inWindows1252(char32_t c)
{
    return (c >= 0xA0 && c <= 0xFF) || utf8::windows1252Place(c) != 0;
}

bool isDeviceName(std::string_view name)
{
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1'
        && base[3] <= '9';
}

bool namePassesUnchanged(std::string_view name, bool beyondAscii)
{
    if (name == "." || name == ".." || name.back() == '.' || name.back() == ' ' || isDeviceName(name))
        return false;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F || std::strchr("\\:*?\"<>|", c))
                return false;
            ++i;
            continue;
        }
        const auto letter = beyondAscii ? utf8::decode(name, i) : std::nullopt;
        if (!letter || !inWindows1252(*letter))
            return false;
    }
    return true;
}

// /home/me/x.unr as Wine's Z: drive sees it: Z:\home\me\x.unr.
std::string winePath(const std::string& path)
{
    std::string mapped = "Z:";
    for (const char c : path)
        mapped += c == '/' ? '\\' : c;
    return mapped;
}

// The argument vector to start, or empty when nothing can run.
std::vector<std::string> argumentVector(const CommandLine& command)
{
    std::vector<std::string> argv;
    if (command.program.empty())
        return argv;
    if (isWindowsExecutable(command.program)) {
        const std::string wine = findOnPath("wine");
        if (wine.empty() || !winePathPassesUnchanged(command.program))
            return argv;
        argv.push_back(wine);
        argv.push_back(winePath(command.program));
        for (const std::string& a : command.arguments) {
            const bool isPath = !a.empty() && a.front() == '/';
            if (isPath && !winePathPassesUnchanged(a))
                return {};
            argv.push_back(isPath ? winePath(a) : a);
        }
        return argv;
    }
    argv.push_back(command.program);
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    return argv;
}

// Starts argv as a child in a process group of its own and returns its id
// once the child has run exec; -1, errno set, when it cannot start. The
// child's standard input and output go to the null device, its standard
// error to errorsTo (or there too when it is -1), and it keeps no other
// descriptor of ours. With endWithUs it is killed when the thread that
// started it ends.
pid_t spawnChild(const std::vector<char*>& argv, const std::string& workingDirectory, int errorsTo, bool endWithUs)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    // No handler of ours may run in the child between fork and exec.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t parent = ::getpid();
    // Where close_range is missing (older kernels, some container filters),
    // each descriptor up to this limit is marked one by one.
    struct rlimit files {};
    const int highest = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536))
        : 65536;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls from here: another thread may have held a lock
        // of the allocator or of stdio when this process was copied.
        int error = 0;
        const auto fail = [&] {
            error = errno;
            while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {}
            ::_exit(127);
        };
        if (::setpgid(0, 0) != 0 || (endWithUs && ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0))
            fail();
        if (endWithUs && ::getppid() != parent) // we were gone before the death signal was set
            ::_exit(127);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
            ::sigaction(sig, &byDefault, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0
            || ::dup2(errorsTo >= 0 ? errorsTo : null, STDERR_FILENO) < 0)
            fail();
        // The report's end closes at exec, with every other descriptor.
        if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = STDERR_FILENO + 1; fd < highest; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (directory && ::chdir(directory) != 0)
            fail();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), environ);
        fail();
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        errno = forkError;
        return -1;
    }
    int childError = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (got != static_cast<ssize_t>(sizeof childError))
        return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    errno = childError;
    return -1;
}

// Reads the descriptor to its end and keeps the last kKept bytes.
std::string readToEnd(int fd)
{
    constexpr std::size_t kKept = 4096;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 2 * kKept)
            text.erase(0, text.size() - kKept);
    }
    if (text.size() > kKept)
        text.erase(0, text.size() - kKept);
    return text;
}

} // namespace

int GuardedProcess::runAndWait(const CommandLine& command, std::uint16_t /*showWindow: no windows to hide here*/)
{
    if (const auto early = beginRun())
        return *early;
    const auto notStarted = [this] {
        endRun();
        return -1;
    };

    const std::vector<std::string> args = argumentVector(command);
    if (args.empty())
        return notStarted();
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int errors[2] = {-1, -1};
    if (command.keepErrors && ::pipe2(errors, O_CLOEXEC) != 0)
        return notStarted();
    const pid_t pid = spawnChild(argv, command.workingDirectory, errors[1], command.endsWithStarter);
    if (errors[1] >= 0)
        ::close(errors[1]);
    if (pid < 0) {
        if (errors[0] >= 0)
            ::close(errors[0]);
        return notStarted();
    }
    {
        // The child has its own group and has run exec, so a terminate()
        // that came meanwhile can reach it now.
        const std::lock_guard guard(m_lock);
        m_pid = pid;
        m_started = true;
        if (m_terminated)
            ::kill(-pid, SIGKILL);
    }

    // The tool's standard error ends with it, or with the group that a
    // terminate() kills.
    if (errors[0] >= 0) {
        m_errors = readToEnd(errors[0]);
        ::close(errors[0]);
    }

    // Wait without reaping: while the child is not reaped its id, and the id
    // of its process group, cannot be given to another process, so a
    // terminate() that still sees m_pid set signals the right group.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}

    int status = 0;
    bool reaped = false;
    bool terminated = false;
    int terminateCode = 0;
    {
        const std::lock_guard guard(m_lock);
        pid_t got = -1;
        while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        reaped = got == pid;
        m_pid = 0;
        m_state = State::Ended;
        terminated = m_terminated;
        terminateCode = m_terminateCode;
    }
    if (terminated && (!reaped || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)))
        return terminateCode;
    // No status to read (the system reaped the child itself): the outcome is
    // unknown, which is a failure, never a success.
    if (!reaped)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool GuardedProcess::terminate(int exitCode)
{
    const std::lock_guard guard(m_lock);
    if (!noteTerminate(exitCode))
        return false;
    if (m_pid != 0)
        ::kill(-m_pid, SIGKILL);
    return true;
}

bool GuardedProcess::isRunning() const
{
    const std::lock_guard guard(m_lock);
    return m_pid != 0;
}

bool winePathPassesUnchanged(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    const bool beyondAscii = localeIsUtf8With1252();
    std::string_view rest(path);
    while (!rest.empty()) {
        rest.remove_prefix(1); // the separator
        const std::string_view name = rest.substr(0, rest.find('/'));
        rest.remove_prefix(name.size());
        // An empty name (a doubled or final separator) reads alike on both sides.
        if (!name.empty() && !namePassesUnchanged(name, beyondAscii))
            return false;
    }
    return true;
}

bool wineLocaleIsUtf8()
{
    return localeIsUtf8(localeName());
}

bool runsThroughWine(const std::string& program)
{
    return isWindowsExecutable(program);
}

bool wineAvailable()
{
    return !findOnPath("wine").empty();
}

CommandLine wineStartCommand()
{
    const std::string wine = findOnPath("wine");
    if (wine.empty())
        return {};
    return {wine, {"cmd.exe", "/c", "exit", "0"}};
}

void restoreDefaultChildSignal()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
}

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

} // namespace platform
