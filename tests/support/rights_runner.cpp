// Runs a test program as a user whom file rights bind. ctest puts it in front
// of the test programs labelled "rights", whose cases check what the program
// does with a folder or file it may not write or read: root is never refused,
// so as root it becomes uid and gid 65534 with no supplementary groups first.
// Anyone else runs the program as they are.
//
//     rights_runner <test program> [arguments...]
//
// The program is opened before the change and started from that open file, so
// the folders above the build tree need not be open to that user (a clone
// below /root, say); the tests then start in / rather than in a working folder
// that user cannot reach. The build tree itself must be readable by it, as the
// default umask leaves it, and the temporary folder that the tests make their
// folders in writable.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: rights_runner <test program> [arguments...]\n");
        return 2;
    }
    const std::string program = argv[1];
    if (::geteuid() != 0) {
        ::execv(argv[1], argv + 1);
        return fail("cannot start " + program, errno);
    }

    const int file = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return fail("cannot open " + program, errno);
    // The folder that the tests' temporary folders go below.
    std::error_code ec;
    const std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec)
        return fail("no temporary folder", ec.value());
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
    const std::string here = std::filesystem::current_path(ec).string();
    if ((ec || ::access(here.c_str(), X_OK) != 0) && ::chdir("/") != 0)
        return fail("cannot change to /", errno);

    ::fexecve(file, argv + 1, environ);
    return fail("cannot start " + program + " as uid " + std::to_string(kUser)
                    + " (the build tree must be readable by every user)",
                errno);
}
