/*
 * Checks that a .uz gives back the file it stands for, and words the reason when it does not. The
 * checks run from cheap to costly: the name must be expressible as text, both files must open, the
 * packed size must be possible for the content, and only then is the .uz decoded and compared.
 * Each failure handled here comes back as a phrase with one common start, so an empty result is
 * the sole sign of a match.
 */
#include "cli/verify.h"

#include "platform/atomicfile.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "uztool/file_input.h"
#include "uz/uz.h"

#include <cstdint>
#include <new>

namespace cli {

namespace {

// A plain pointer, so what is added to it must already be a std::string; two literals cannot be
// joined with +.
constexpr const char* kMismatch = "the .uz does not decode to its file: ";

// Call it straight after opening the reader: the text comes from the last system error, which a
// later system call may replace.
std::optional<std::string> openProblem(const platform::FileReader& file)
{
    if (file.state() == platform::ReadResult::Ok)
        return std::nullopt;
    return platform::lastSystemErrorText();
}

} // namespace

// Both files are read a piece at a time and compared as the .uz decodes, so
// that memory stays small whatever either holds, and a .uz larger than any
// of its file could be is refused before it is read.
std::optional<std::string> uzMismatch(const std::string& file, const std::string& output)
{
    const std::optional<std::string> name = platform::fileNameAsText(platform::fileNameOf(file));
    if (!name)
        return kMismatch + std::string("the file's name is not UTF-8, and a .uz stores its name as text");
    try {
        platform::FileReader packed(output);
        if (const auto problem = openProblem(packed))
            return kMismatch + ("cannot read it: " + *problem);
        platform::FileReader content(file);
        if (const auto problem = openProblem(content))
            return kMismatch + ("cannot read the file: " + *problem);
        if (packed.size() > uz::largestFileFor(content.size()))
            return kMismatch
                + ("it is " + std::to_string(packed.size()) + " bytes, more than any .uz of a file of "
                   + std::to_string(content.size()) + " bytes can be");
        uz::FileInput packedBytes(packed, "cannot read it: ");
        uz::FileInput contentBytes(content, "cannot read the file: ");
        uz::Comparison comparison;
        // Damaged data and failed reads become phrases here; memory failure is left to the outer
        // handler.
        try {
            comparison = uz::compare(packedBytes, *name, contentBytes);
        } catch (const uz::FormatError& error) {
            return kMismatch + std::string(error.what());
        } catch (const uz::ReadFailure& error) {
            return kMismatch + std::string(error.what());
        }
        switch (comparison.kind) {
        case uz::Comparison::Kind::Same: return std::nullopt;
        case uz::Comparison::Kind::OtherName: return kMismatch + ("it holds the name " + comparison.name);
        case uz::Comparison::Kind::Shorter:
            return kMismatch
                + ("it holds " + std::to_string(comparison.contentSize) + " bytes, the file "
                   + std::to_string(content.size()));
        // Leaves the switch for the general phrase below, since there is no name or size to
        // report.
        case uz::Comparison::Kind::OtherBytes: break;
        }
        return kMismatch + std::string("its bytes differ from the file's");
    } catch (const std::bad_alloc&) {
        return kMismatch + std::string("not enough memory to read it back");
    }
}

} // namespace cli
