// A stand-in for the game's ucc.exe that honours the tool's contract:
// `ucc compress <file>` writes <file>.uz and exits 0. By default it really
// compresses, with zlib. A file whose first line starts with "STANDIN" picks
// other behaviour with words on that line:
//   exit=N     end with exit code N (after writing the output when "write" is given too)
//   write      write the output also when failing
//   nooutput   write nothing (with exit 0 unless exit=N says otherwise)
//   copy=PATH  write the bytes of the file at PATH (no blank in it) as the
//              output, in place of its own compression: a prepared .uz, whole
//              or damaged
//   sleep=MS   take MS milliseconds before ending
//   hang       not end until killed (after ten minutes it gives up with
//              exit code 9, so that a test that fails half-way leaves no
//              tool behind for long)
//   crash      die by a signal (abort)
//   fds        (not on Windows) write the numbers of its open descriptors,
//              one a line, to <file>.fds
//   signals    (Linux) write the SigBlk and SigIgn lines of its
//              /proc/self/status to <file>.signals
//   hold       not end until a file named <file>.release exists (gives up
//              after ten minutes, as hang does)
// When MOSSVANE_STANDIN_LOG names a file, "start <file>" and "end <file>"
// lines are appended to it, so tests can see the order and overlap of runs.

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

struct Behaviour {
    int exitCode = 0;
    bool write = true;
    bool writeOnFailure = false;
    long sleepMs = 0;
    bool hang = false;
    bool crash = false;
    bool fds = false;
    bool signals = false;
    bool hold = false;
    std::string copyFrom;
};

Behaviour behaviourOf(const std::string& content)
{
    Behaviour b;
    if (content.rfind("STANDIN", 0) != 0)
        return b;
    std::istringstream line(content.substr(0, content.find_first_of("\r\n")));
    std::string word;
    line >> word; // STANDIN
    while (line >> word) {
        if (word.rfind("exit=", 0) == 0)
            b.exitCode = std::atoi(word.c_str() + 5);
        else if (word == "write")
            b.writeOnFailure = true;
        else if (word == "nooutput")
            b.write = false;
        else if (word.rfind("sleep=", 0) == 0)
            b.sleepMs = std::atol(word.c_str() + 6);
        else if (word == "hang")
            b.hang = true;
        else if (word == "crash")
            b.crash = true;
        else if (word == "fds")
            b.fds = true;
        else if (word == "signals")
            b.signals = true;
        else if (word == "hold")
            b.hold = true;
        else if (word.rfind("copy=", 0) == 0)
            b.copyFrom = word.substr(5);
    }
    if (b.exitCode != 0 && !b.writeOnFailure)
        b.write = false;
    return b;
}

void log(const char* what, const std::string& file)
{
    const char* logPath = std::getenv("MOSSVANE_STANDIN_LOG");
    if (!logPath || !*logPath)
        return;
    // One write per line, so that lines of parallel runs neither mix nor
    // overwrite each other. On Linux the system appends. On Windows an
    // append is a seek to the end and a write, and under wine two tools
    // starting together were seen to lose a line even through
    // FILE_APPEND_DATA: there the writers of one log take turns under a
    // mutex of its own (one that a killed tool left behind counts as free).
    const std::string line = std::string(what) + " " + file + "\n";
#ifdef _WIN32
    const std::string turnName = "mossvane-standin-log-" + std::to_string(std::hash<std::string>{}(logPath));
    const HANDLE turn = CreateMutexA(nullptr, FALSE, turnName.c_str());
    const DWORD waited = turn ? WaitForSingleObject(turn, 10000) : WAIT_FAILED;
    const HANDLE f = CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(f);
    }
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        ReleaseMutex(turn);
    if (turn)
        CloseHandle(turn);
#else
    const int f = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (f >= 0) {
        [[maybe_unused]] const ssize_t written = write(f, line.data(), line.size());
        close(f);
    }
#endif
}

bool writeFile(const std::string& target, const char* data, std::size_t size)
{
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(file.flush());
}

bool copyTo(const std::string& source, const std::string& target)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return writeFile(target, bytes.data(), bytes.size());
}

bool compressTo(const std::string& content, const std::string& target)
{
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::vector<unsigned char> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
                  Z_BEST_COMPRESSION)
        != Z_OK)
        return false;
    return writeFile(target, reinterpret_cast<const char*>(out.data()), size);
}

// Every descriptor this process holds but the one of the listing itself.
void writeDescriptors(const std::string& target)
{
#ifndef _WIN32
    std::string numbers;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
                numbers += std::string(entry->d_name) + "\n";
        }
        ::closedir(dir);
    }
    std::ofstream(target, std::ios::binary) << numbers;
#else
    (void)target;
#endif
}

// The lines of the signals that this process blocks and ignores.
void writeSignals(const std::string& target)
{
    std::ifstream status("/proc/self/status");
    std::ofstream out(target, std::ios::binary);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0)
            out << line << '\n';
    }
}

bool exists(const std::string& path)
{
    return static_cast<bool>(std::ifstream(path));
}

} // namespace

int main(int argc, char** argv)
{
    // The game's tool takes "compress <file>" and nothing else; standing in
    // for Mossvane's own, it also takes that tool's share of threads.
    const bool threads = argc == 5 && std::string(argv[2]) == "-j";
    if ((argc != 3 && !threads) || std::string(argv[1]) != "compress") {
        std::fprintf(stderr, "usage: ucc compress <file>\n");
        return 2;
    }
    const std::string file = argv[argc - 1];
    log("start", file);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        log("end", file);
        return 3;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const Behaviour b = behaviourOf(content);
    if (b.fds)
        writeDescriptors(file + ".fds");
    if (b.signals)
        writeSignals(file + ".signals");
    if (b.hold) {
        // Polled: the test releases a file, on every platform alike.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!exists(file + ".release")) {
            if (std::chrono::steady_clock::now() > giveUp) {
                log("end", file);
                return 9;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    if (b.sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(b.sleepMs));
    if (b.hang) {
        std::this_thread::sleep_for(std::chrono::minutes(10));
        log("end", file);
        return 9;
    }
    if (b.crash)
        std::abort();
    if (b.write && !(b.copyFrom.empty() ? compressTo(content, file + ".uz") : copyTo(b.copyFrom, file + ".uz"))) {
        log("end", file);
        return 4;
    }
    log("end", file);
    return b.exitCode;
}
