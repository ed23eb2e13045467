#include "uztool/uztool.h"

#include "cli/option_reader.h"

#include "platform/atomicfile.h"
#include "platform/error.h"
#include "platform/collate.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "uztool/file_input.h"
#include "uz/uz.h"
#include "version.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string_view>

namespace uztool {

namespace {

using cli::UsageError;

// A file that could not be done, and why, in a short phrase.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Mode { Compress, Decompress };

struct Options {
    bool help = false;
    bool version = false;
    Mode mode = Mode::Compress;
    bool force = false;
    std::string outputDir; // compress -o: where the .uz files go; empty: beside each file
    unsigned threads = 0;  // compress -j: 0 for the machine's cores
    std::uint64_t maxSize = uz::kDefaultMaxSize;
    std::vector<std::string> files;
};

std::string usageText()
{
    return "usage: mossvane-uz compress [-o DIR] [-j N] FILE...\n"
           "       mossvane-uz decompress [-j N] [--force] [--max-size BYTES] FILE.uz...\n"
           "Writes and reads the .uz files of Unreal Tournament's download redirects.\n"
           "  compress FILE...        write FILE.uz beside each FILE, checked by reading it back\n"
           "  -o, --output DIR        compress writes the .uz files into DIR instead\n"
           "  -j, --threads N         work on N threads (default: every core); the bytes are the same\n"
           "  decompress FILE.uz...   write the file that each .uz holds into the .uz's folder\n"
           "  --force                 let decompress replace a file of that name\n"
           "  --max-size BYTES        refuse a .uz that holds more (suffix K, M or G; default 2G)\n"
           "  -h, --help              show this text\n"
           "  --version               show the program's name and version\n"
           "Exit status: 0 all done, 1 a file failed, 2 usage.\n";
}

std::uint64_t parseSize(const std::string& text)
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 1024 / 1024 / 1024 / 10;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > kLimit)
            throw UsageError("--max-size is too large");
    }
    if (i == 0)
        throw UsageError("--max-size needs a count of bytes");
    const std::string_view suffix = std::string_view(text).substr(i);
    if (suffix == "K" || suffix == "k")
        return value << 10;
    if (suffix == "M" || suffix == "m")
        return value << 20;
    if (suffix == "G" || suffix == "g")
        return value << 30;
    if (!suffix.empty())
        throw UsageError("--max-size takes bytes, or K, M or G after the count");
    return value;
}

Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    bool haveMode = false;
    cli::OptionReader reader(arguments);
    while (reader.next()) {
        const std::string& arg = reader.argument();
        if (reader.isOperand()) {
            if (!haveMode) {
                if (arg == "compress")
                    options.mode = Mode::Compress;
                else if (arg == "decompress")
                    options.mode = Mode::Decompress;
                else
                    throw UsageError("unknown command '" + arg + "'");
                haveMode = true;
            } else {
                options.files.push_back(arg);
            }
        } else if (reader.is({"-h", "--help"})) {
            options.help = true;
        } else if (reader.is({"--version"})) {
            options.version = true;
        } else if (reader.is({"--force"})) {
            options.force = true;
        } else if (const auto text = reader.value({"-j", "--threads"}, "needs a count of threads")) {
            char* end = nullptr;
            const unsigned long count = std::strtoul(text->c_str(), &end, 10);
            if (text->empty() || *end != '\0' || count < 1 || count > 1024)
                throw UsageError("-j takes a count of threads from 1 to 1024, not '" + *text + "'");
            options.threads = static_cast<unsigned>(count);
        } else if (auto folder = reader.value({"-o", "--output"}, "needs a folder")) {
            options.outputDir = std::move(*folder);
            if (options.outputDir.empty())
                throw UsageError("-o needs a folder");
        } else if (const auto size = reader.value({"--max-size"}, "needs a count of bytes")) {
            options.maxSize = parseSize(*size);
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    if (options.help || options.version)
        return options;
    if (!haveMode)
        throw UsageError("no command given");
    if (options.files.empty())
        throw UsageError(options.mode == Mode::Compress ? "no FILE given" : "no FILE.uz given");
    if (options.mode == Mode::Compress && (options.force || options.maxSize != uz::kDefaultMaxSize))
        throw UsageError("--force and --max-size are for decompress");
    if (options.mode == Mode::Decompress && !options.outputDir.empty())
        throw UsageError("-o is for compress");
    return options;
}

std::string_view textOf(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

platform::FileReader openFile(const std::string& path)
{
    platform::FileReader file(path);
    switch (file.state()) {
    case platform::ReadResult::Ok: break;
    case platform::ReadResult::Missing: throw FileError("no such file");
    case platform::ReadResult::Failed: throw FileError(platform::isDirectory(path) ? "is a folder" : "cannot be read");
    }
    return file;
}

// A seam for the tests of the check below: MOSSVANE_UZ_TEST_DAMAGE=<offset>
// flips the bits of the encoder's byte at that offset (the last one when
// past the end), as a fault of the encoder would.
void damageForTest(std::vector<std::uint8_t>& packed)
{
    const char* offset = std::getenv("MOSSVANE_UZ_TEST_DAMAGE");
    if (!offset || !*offset || packed.empty())
        return;
    const std::size_t at = std::min<std::size_t>(std::strtoull(offset, nullptr, 10), packed.size() - 1);
    packed[at] = static_cast<std::uint8_t>(~packed[at]);
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// Names that Windows keeps for devices, whatever follows the first dot: CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, and COM and LPT with a digit 0 to 9 or a
// superscript one, two or three.
bool isDeviceName(std::string_view name)
{
    std::string base = lowered(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" || base == "conout$")
        return true;
    if (base.size() < 4 || (base.compare(0, 3, "com") != 0 && base.compare(0, 3, "lpt") != 0))
        return false;
    const std::string_view digit = std::string_view(base).substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9" || digit == "\xc2\xb2"
        || digit == "\xc2\xb3";
}

// Why a file of that name (UTF-8) may not be written, or may not be saved
// on Windows, where most .uz files are read: a short phrase, or nullptr.
const char* namePolicyProblem(std::string_view name)
{
    if (name.empty())
        return "the name is empty";
    if (name.size() > 255)
        return "the name is longer than a file name may be (255 bytes)";
    if (name.find_first_not_of('.') == std::string_view::npos)
        return "the name is only dots";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto u = static_cast<unsigned char>(name[i]);
        if (u == '/' || u == '\\')
            return "the name holds a folder separator";
        if (u == ':')
            return "the name holds ':'";
        if (std::strchr("*?\"<>|", u) != nullptr)
            return "the name holds a character that Windows forbids in names (* ? \" < > |)";
        // C0 and DEL, and C1 as UTF-8 spells it.
        if (u < 0x20 || u == 0x7F
            || (u == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0))
            return "the name holds a control character";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "the name ends in a dot or a blank, which Windows drops";
    if (isDeviceName(name))
        return "the name is one that Windows keeps for a device";
    return nullptr;
}

// The .uz beside the file (or in outputDir), written only once it decodes to
// the file's name and bytes, and published only once what reached the disk
// is what was written. It takes the file's time of last change, as gzip and
// bzip2 do. Returns a warning, or an empty text.
std::string compressFile(const std::string& path, const std::string& outputDir, unsigned threads)
{
    const std::optional<std::string> name = platform::fileNameAsText(platform::fileNameOf(path));
    if (!name)
        throw FileError("its name is not UTF-8, and a .uz stores its name as text");
    std::string warning;
    if (const char* problem = namePolicyProblem(*name))
        warning = path + ": its name cannot be saved on Windows, where most .uz files are read: " + problem;

    // The file is read as it is compressed, and read again for the check:
    // it is never held whole.
    platform::FileReader file = openFile(path);
    // Total, a signed 32-bit count, bounds what a .uz holds.
    constexpr auto kMaxInput = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    constexpr const char* kTooLarge = "is larger than a .uz can hold";
    if (file.size() > kMaxInput)
        throw FileError(kTooLarge);
    std::vector<std::uint8_t> packed;
    uz::BlockMap map;
    std::uint64_t contentSize = 0;
    try {
        uz::FileInput content(file, "cannot be read: ");
        packed = uz::compress(*name, content, threads, &map);
        contentSize = file.size();
    } catch (const std::length_error&) {
        throw FileError(kTooLarge);
    } catch (const std::invalid_argument& error) {
        throw FileError(std::string("its name cannot go into a .uz: ") + error.what());
    }
    damageForTest(packed);
    constexpr const char* kNotTheFile = "the .uz would not decode to the file: ";
    try {
        if (!file.rewind())
            throw FileError("cannot be read again: " + platform::lastSystemErrorText());
        uz::FileInput content(file, "cannot be read again: ");
        if (!uz::decodesTo(packed, *name, content, threads, map))
            throw FileError(std::string(kNotTheFile) + "its bytes differ; nothing was written");
    } catch (const uz::FormatError& error) {
        throw FileError(kNotTheFile + std::string(error.what()) + "; nothing was written");
    }

    const std::string target = outputDir.empty()
        ? path + ".uz"
        : platform::withSeparator(outputDir) + platform::fileNameOf(path) + ".uz";
    const auto sameOnDisk = [&](const std::string& temporary) {
        std::string written;
        return platform::readWholeFile(temporary, written, packed.size()) == platform::ReadResult::Ok
            && written == textOf(packed);
    };
    switch (platform::writeNewFile(target, textOf(packed), true, sameOnDisk)) {
    case platform::WriteResult::Ok: break;
    case platform::WriteResult::Refused:
        throw FileError("the .uz read back differs from what was written; nothing was written");
    case platform::WriteResult::Exists:
    case platform::WriteResult::Failed:
        throw FileError("cannot write " + target + ": " + platform::lastSystemErrorText());
    }
    if (const auto time = platform::modificationTime(path))
        platform::setModificationTime(target, *time);
    if (packed.size() > contentSize) {
        if (!warning.empty())
            warning += "; ";
        warning += target + " (" + std::to_string(packed.size()) + " bytes) is larger than its file ("
            + std::to_string(contentSize) + " bytes): game clients older than version 469 fail on it";
    }
    return warning;
}

// Where the content goes: the new file's pieces. A failed write stops the
// decoder.
struct WriteStopped {};

class PieceOutput : public uz::Output {
public:
    explicit PieceOutput(const platform::PieceWriter& put) : m_put(put) {}

    void write(const std::uint8_t* bytes, std::size_t count) override
    {
        if (!m_put(textOf({bytes, count})))
            throw WriteStopped{};
    }

private:
    const platform::PieceWriter& m_put;
};

// The file that the .uz holds, in the .uz's folder: its name read and
// judged before anything else, its content written as it is decoded, under a
// temporary name that becomes the file's only once all of it decoded.
void decompressFile(const std::string& path, const Options& options, unsigned threads)
{
    platform::FileReader file = openFile(path);
    uz::FileInput input(file, "cannot be read: ");
    const auto decodeFailure = [](const uz::FormatError& error) {
        if (std::string_view(error.what()).starts_with("the content is larger than the limit"))
            return FileError(std::string(error.what()) + " (--max-size)");
        return FileError(error.what());
    };
    std::optional<uz::Decoder> decoder;
    try {
        decoder.emplace(input, threads);
    } catch (const uz::FormatError& error) {
        throw decodeFailure(error);
    }
    const std::string& name = decoder->name();
    // The name may reach no other folder, and no file that Windows would
    // take for another (a device, a name it cuts short), nor the .uz itself.
    if (const char* problem = namePolicyProblem(name))
        throw FileError(std::string("its name cannot be written: ") + problem);
    const std::string folder = path.substr(0, path.size() - platform::fileNameOf(path).size());
    const std::string target = folder + name;
    const std::string own = platform::fileNameOf(path);
    if (platform::kNamesIgnoreCase ? platform::equalsIgnoringCase(name, own) : name == own)
        throw FileError("its name is that of the .uz itself, which it would replace; nothing was written");
    const auto content = [&](const platform::PieceWriter& put) {
        PieceOutput out(put);
        try {
            decoder->decode(out, options.maxSize);
        } catch (const WriteStopped&) {
            return false;
        } catch (const uz::FormatError& error) {
            throw decodeFailure(error);
        }
        return true;
    };
    switch (platform::writeNewFile(target, content, options.force)) {
    case platform::WriteResult::Ok: return;
    case platform::WriteResult::Exists: throw FileError(target + " exists; --force replaces it");
    case platform::WriteResult::Failed:
    case platform::WriteResult::Refused:
        throw FileError("cannot write " + target + ": " + platform::lastSystemErrorText());
    }
}

} // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    Options options;
    try {
        options = parseOptions(arguments);
    } catch (const UsageError& error) {
        err << "mossvane-uz: " << error.what() << "\nTry 'mossvane-uz --help'.\n" << std::flush;
        return kStatusUsage;
    }
    if (options.help || options.version) {
        out << (options.help ? usageText() : std::string("mossvane-uz ") + mossvane::kVersionText + "\n") << std::flush;
        if (out)
            return kStatusDone;
        err << "mossvane-uz: cannot write the output: " << platform::lastSystemErrorText() << '\n' << std::flush;
        return kStatusFailed;
    }

    // A stop leaves no half-written file behind under any name.
    platform::removeTemporariesWhenStopped();
    int status = kStatusDone;
    for (const std::string& path : options.files) {
        try {
            const unsigned threads = options.threads != 0 ? options.threads : platform::usableCores();
            if (options.mode == Mode::Compress) {
                const std::string warning = compressFile(path, options.outputDir, threads);
                if (!warning.empty())
                    err << "mossvane-uz: warning: " << warning << '\n' << std::flush;
            } else {
                decompressFile(path, options, threads);
            }
        } catch (const FileError& error) {
            err << "mossvane-uz: " << path << ": " << error.what() << '\n' << std::flush;
            status = kStatusFailed;
        } catch (const uz::ReadFailure& error) {
            err << "mossvane-uz: " << path << ": " << error.what() << '\n' << std::flush;
            status = kStatusFailed;
        } catch (const std::bad_alloc&) {
            err << "mossvane-uz: " << path << ": not enough memory\n" << std::flush;
            status = kStatusFailed;
        }
    }
    return status;
}

} // namespace uztool
