#pragma once

// The processes of the system as /proc shows them: which ones run on files
// of a folder. Linux only.
#ifndef _WIN32

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// The whole content of a file; nullopt when it cannot be opened or read to
// its end, as when the process whose /proc file it is ends during the read.
inline std::optional<std::string> readWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return content;
}

// The names of dir's entries that are numbers, as numbers.
inline std::vector<int> numericEntries(const std::string& dir)
{
    std::vector<int> numbers;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            char* end = nullptr;
            const long n = std::strtol(e->d_name, &end, 10);
            if (end != e->d_name && *end == '\0')
                numbers.push_back(static_cast<int>(n));
        }
        closedir(d);
    }
    return numbers;
}

// Processes but this one whose command line names something below folder:
// the tool's runs on the files there. A process that ends while it is being
// looked at is gone. proc is where the process table is.
inline std::vector<int> processesNaming(const std::string& folder, const std::string& proc = "/proc")
{
    std::vector<int> found;
    for (const int pid : numericEntries(proc)) {
        if (pid == getpid())
            continue;
        std::optional<std::string> cmdline = readWhole(proc + "/" + std::to_string(pid) + "/cmdline");
        if (!cmdline)
            continue;
        std::replace(cmdline->begin(), cmdline->end(), '\0', ' ');
        if (cmdline->find(folder) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

} // namespace testsupport

#endif
