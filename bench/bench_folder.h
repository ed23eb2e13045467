#pragma once

// One folder of 20,000 small files named like a game install's, shared by the
// benchmarks.
#include "platform/filesystem.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline constexpr int kFileCount = 20000;

// One folder of kFileCount small files with names like a game install's,
// made on first use and removed at exit.
class BenchFolder {
public:
    static const BenchFolder& get()
    {
        static const BenchFolder folder;
        return folder;
    }

    const std::string& dir() const { return m_dir; }
    // The files' full paths, in the scrambled order of a drop.
    const std::vector<std::string>& paths() const { return m_paths; }

    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    ~BenchFolder()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

private:
    BenchFolder()
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const fs::path root = fs::temp_directory_path() / ("mossvane-bench-" + std::to_string(stamp));
        fs::create_directory(root);
        m_dir = platform::withSeparator(root.string());

        static constexpr std::array<const char*, 8> kPrefixes{"DM-", "CTF-",  "AS-",    "DOM-",
                                                              "Tex", "Music", "Sounds", "Mod_"};
        static constexpr std::array<const char*, 6> kExtensions{".unr", ".utx", ".umx", ".uax", ".u", ".int"};
        std::mt19937 random(7);
        for (int i = 0; i < kFileCount; ++i) {
            std::string name = kPrefixes[random() % kPrefixes.size()];
            name += (random() % 2) ? "Deck" : "face";
            name += std::to_string(i);
            name += kExtensions[random() % kExtensions.size()];
            const std::string path = m_dir + name;
            std::ofstream(path, std::ios::binary) << "UT";
            m_paths.push_back(path);
        }
        std::shuffle(m_paths.begin(), m_paths.end(), random);
    }

    std::string m_dir;
    std::vector<std::string> m_paths;
};

} // namespace bench
