// Runs a test program as a user whom file rights bind. ctest puts it in front
// of the test programs labelled "rights", whose cases check what the program
// does with a folder or file it may not write or read: root is never refused,
// so as root it becomes uid and gid 65534 with no supplementary groups first.
// Anyone else runs the program as they are.
//
//     rights_runner [--stage <file>]... <test program> [arguments...]
//
// That user may be unable to reach the build tree at all: a clone below /root,
// or below a folder that mktemp -d made, is closed to everyone else. So
// nothing of the build tree is read after the change:
// - the program is opened before the change and started from that open file;
// - each staged file (a program that the tests start, say) is copied first
//   into a fresh folder below the temporary folder, which every user may read
//   but only root may write, and MOSSVANE_RIGHTS_STAGED names that folder
//   (support/staged.h finds the copies there). It goes when the program ends;
// - the tests start in / rather than in a working folder that user cannot
//   reach.
// The temporary folder (TMPDIR, else /tmp) must be writable by that user, as
// the tests make their folders there.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;
constexpr const char* kStagedVariable = "MOSSVANE_RIGHTS_STAGED";

void warn(const std::string& what, int error)
{
    std::fprintf(stderr, "rights_runner: %s: %s\n", what.c_str(), std::strerror(error));
}

// 126 as a shell says that a program could not be started.
int fail(const std::string& what, int error)
{
    warn(what, error);
    return 126;
}

// Copies the files into a new folder below temp that every user may read and
// enter; returns its path, or an empty string after saying why it failed.
std::string stage(const std::vector<std::string>& files, const std::string& temp)
{
    std::string pattern = (fs::path(temp) / "mossvane-rights.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        warn("cannot make a folder in " + temp, errno);
        return {};
    }
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
        | fs::perms::others_exec;
    std::error_code ec;
    fs::permissions(pattern, open, ec);
    for (const std::string& file : files) {
        if (ec)
            break;
        const fs::path copy = fs::path(pattern) / fs::path(file).filename();
        if (fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec))
            fs::permissions(copy, open, ec);
        if (ec)
            warn("cannot stage " + file, ec.value());
    }
    if (!ec)
        return pattern;
    fs::remove_all(pattern, ec);
    return {};
}

// Becomes the unprivileged user and starts the open program.
int becomeUserAndStart(int file, char** argv, const std::string& program, const std::string& temp)
{
    // Groups first: once the user is no longer root, they cannot change.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0
        || ::setresuid(kUser, kUser, kUser) != 0)
        return fail("cannot become uid and gid " + std::to_string(kUser), errno);

    // Listing the cases needs no temporary folder, so this only explains the
    // failures to come.
    if (::access(temp.c_str(), W_OK | X_OK) != 0)
        warn("uid " + std::to_string(kUser) + " may not make folders in " + temp
                 + " (set TMPDIR to a folder it may write)",
             errno);
    // A test that changes folders comes back to this one by its name, which
    // must then be reachable by that user; below /root, say, it is not.
    std::error_code ec;
    const std::string here = fs::current_path(ec).string();
    if ((ec || ::access(here.c_str(), X_OK) != 0) && ::chdir("/") != 0)
        return fail("cannot change to /", errno);

    ::fexecve(file, argv, environ);
    return fail("cannot start " + program + " as uid " + std::to_string(kUser), errno);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> staged;
    int first = 1;
    while (first + 1 < argc && std::strcmp(argv[first], "--stage") == 0) {
        staged.emplace_back(argv[first + 1]);
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: rights_runner [--stage <file>]... <test program> [arguments...]\n");
        return 2;
    }
    const std::string program = argv[first];
    if (::geteuid() != 0) {
        ::execv(argv[first], argv + first);
        return fail("cannot start " + program, errno);
    }

    const int file = ::open(argv[first], O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return fail("cannot open " + program, errno);
    // The folder that the tests' temporary folders go below.
    std::error_code ec;
    const std::string temp = fs::temp_directory_path(ec).string();
    if (ec)
        return fail("no temporary folder", ec.value());
    if (staged.empty())
        return becomeUserAndStart(file, argv + first, program, temp);

    const std::string folder = stage(staged, temp);
    if (folder.empty())
        return 126;
    ::setenv(kStagedVariable, folder.c_str(), 1);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        fs::remove_all(folder, ec);
        return fail("cannot start " + program, error);
    }
    if (child == 0)
        ::_exit(becomeUserAndStart(file, argv + first, program, temp));

    // ctest's timeout and Ctrl+C reach the test program through this process:
    // it passes them on and still removes the staged copies.
    // No SA_RESTART: the wait below must return to pass a signal on.
    struct sigaction passOn {};
    passOn.sa_handler = [](int) {};
    sigemptyset(&passOn.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &passOn, nullptr);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            break;
        ::kill(child, SIGTERM);
    }
    fs::remove_all(folder, ec);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
