#include "platform/process.h"

#include "platform/posix/utf8.h"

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
#include <spawn.h>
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

// The argument vector to hand to posix_spawn, or empty when nothing can run.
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

int closeTheRest(posix_spawn_file_actions_t& actions)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#else
#error "posix_spawn_file_actions_addclosefrom_np (glibc 2.34) is needed to keep descriptors from the tool"
#endif
}

class SpawnSettings {
public:
    explicit SpawnSettings(const std::string& workingDirectory)
    {
        m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_ok = ::posix_spawnattr_init(&m_attr) == 0 && m_ok;
        if (!m_ok)
            return;
        const auto check = [this](int result) { m_ok = m_ok && result == 0; };
        check(::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
        check(::posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0));
        check(::posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0));
        // Descriptors the program opened without O_CLOEXEC stay with us.
        check(closeTheRest(m_actions));
        if (!workingDirectory.empty())
            check(::posix_spawn_file_actions_addchdir_np(&m_actions, workingDirectory.c_str()));
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, sig);
        check(::posix_spawnattr_setsigmask(&m_attr, &none));
        check(::posix_spawnattr_setsigdefault(&m_attr, &defaults));
        check(::posix_spawnattr_setpgroup(&m_attr, 0));
        check(::posix_spawnattr_setflags(&m_attr,
                                         POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    ~SpawnSettings()
    {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    bool ok() const { return m_ok; }
    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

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
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnSettings settings(command.workingDirectory);
    if (!settings.ok())
        return notStarted();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], settings.actions(), settings.attributes(), argv.data(), environ) != 0)
        return notStarted();
    {
        // posix_spawn returns once the child has its own group and has run
        // exec, so a terminate() that came meanwhile can reach it now.
        const std::lock_guard guard(m_lock);
        m_pid = pid;
        m_started = true;
        if (m_terminated)
            ::kill(-pid, SIGKILL);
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

} // namespace platform
