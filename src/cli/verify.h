#pragma once

#include <optional>
#include <string>

namespace cli {

// Why the .uz at output does not decode to file: to the name that the file's
// own name gives a .uz (its part after the last separator, as text) and to
// every byte of the file. A short phrase that starts "the .uz does not decode
// to its file"; nullopt when it does decode to it.
std::optional<std::string> uzMismatch(const std::string& file, const std::string& output);

} // namespace cli
