#pragma once

#include <string>
#include <string_view>

// Whole-file reads and atomic replacement, for small files that must never be
// seen half written (the settings file).
namespace platform {

enum class ReadResult { Ok, Missing, Failed };

// Reads the whole file into content. Missing when nothing exists at path;
// Failed when something is there but cannot be read (a folder, no rights).
ReadResult readWholeFile(const std::string& path, std::string& content);

// Replaces the file at path with content, or creates it. A temporary file in
// the same folder is written, flushed to the disk and renamed over the target,
// which keeps its permission bits. On failure the target is left as it was
// and no temporary file remains. A target that exists but may not be written
// fails too, so a file the user made read-only stays untouched.
bool replaceFileAtomically(const std::string& path, std::string_view content);

} // namespace platform
