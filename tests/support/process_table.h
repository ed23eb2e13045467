#pragma once

// The processes of the system as /proc shows them: which ones run on files
// of a folder. Linux only.
#ifndef _WIN32

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace testsupport {

inline std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
// the tool's runs on the files there.
inline std::vector<int> processesNaming(const std::string& folder)
{
    std::vector<int> found;
    for (const int pid : numericEntries("/proc")) {
        if (pid == getpid())
            continue;
        std::string cmdline = readWhole("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(folder) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

} // namespace testsupport

#endif
