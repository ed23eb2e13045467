/*
 * Turns the command line into an Options value, or throws UsageError with a one-line reason.
 * parseOptions pulls arguments from an OptionReader one at a time and matches each against a chain
 * of known options; the reader itself steps over a value that stands as a separate argument. Rules
 * that join several options are checked after the loop, so the order in which the options are
 * written does not matter to them.
 */
#include "cli/options.h"

#include "cli/option_reader.h"

#include "config/settings.h"

#include <charconv>

namespace cli {

namespace {

// from_chars takes no leading space or plus sign and stops at the first character that does not
// fit, so the whole text must be used up: "8x" stops at x and is refused. "65" parses but is above
// kMaxJobLimit, and a number too big for int comes back as an error.
int parseJobLimit(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < config::kMinJobLimit
        || value > kMaxJobLimit)
        throw UsageError("-j takes a job limit from " + std::to_string(config::kMinJobLimit) + " to "
                         + std::to_string(kMaxJobLimit) + ", not '" + text + "'");
    return value;
}

} // namespace

// A repeated single value such as --game keeps the last one, while each --exclude adds a pattern.
// Short flags cannot be joined: "-rq" matches nothing and is unknown.
Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    OptionReader reader(arguments);
    // A value that may not be empty.
    const auto given = [](std::string text, const char* missing) {
        // Catches "--game=" and an empty next argument; OptionReader::value throws only when no
        // argument follows.
        if (text.empty())
            throw UsageError(missing);
        return text;
    };
    while (reader.next()) {
        const std::string& arg = reader.argument();
        // A lone "-" starts with a dash, so before "--" isOperand does not cover it; here it is a
        // PATH, and only --files-from reads it as standard input.
        if (reader.isOperand() || arg == "-") {
            options.paths.push_back(arg);
            continue;
        }
        // "-j8" has a branch of its own, because value knows a short name only as "-j 8"; the size
        // test leaves a bare "-j" to value. "-j=8" fits neither and ends as unknown. An option
        // with a value takes the next argument whatever it looks like, so "--exclude -r" leaves
        // out files that match "-r".
        if (reader.is({"-h", "--help"}))
            options.help = true;
        else if (reader.is({"--version"}))
            options.version = true;
        else if (reader.is({"-r", "--recursive"}))
            options.recursive = true;
        else if (reader.is({"--update"}))
            options.update = true;
        else if (reader.is({"-0", "--null"}))
            options.null = true;
        else if (reader.is({"--verify"}))
            options.verify = true;
        else if (reader.is({"--allow-larger"}))
            options.allowLarger = true;
        else if (reader.is({"--builtin"}))
            options.builtin = true;
        else if (reader.is({"--wait"}))
            options.wait = true;
        else if (reader.is({"-n", "--dry-run"}))
            options.dryRun = true;
        else if (reader.is({"-q", "--quiet"}))
            options.quiet = true;
        else if (reader.is({"--prune"}))
            options.prune = true;
        else if (reader.is({"--include-stock"}))
            options.includeStock = true;
        else if (auto pattern = reader.value({"--exclude"}, "needs a value"))
            options.excludes.push_back(given(std::move(*pattern), "--exclude needs a pattern"));
        else if (arg.starts_with("-j") && arg.size() > 2 && arg[2] != '=')
            options.jobLimit = parseJobLimit(arg.substr(2));
        else if (auto limit = reader.value({"-j", "--jobs"}, "needs a value"))
            options.jobLimit = parseJobLimit(*limit);
        else if (auto game = reader.value({"--game"}, "needs a value"))
            options.gameDir = given(std::move(*game), "--game needs a folder");
        else if (auto redirect = reader.value({"--redirect"}, "needs a value"))
            options.redirectDir = given(std::move(*redirect), "--redirect needs a folder");
        else if (auto list = reader.value({"--files-from"}, "needs a value"))
            options.filesFrom = given(std::move(*list), "--files-from needs a file, or - for standard input");
        else
            throw UsageError("unknown option '" + arg + "'");
    }
    // --files-from is enough by itself, since its PATHs are read only later, in the run.
    if (options.paths.empty() && options.filesFrom.empty() && !options.help && !options.version)
        throw UsageError("no PATH given");
    // With --builtin the run does not look for a game folder, so --game would go unheeded.
    if (options.builtin && !options.gameDir.empty())
        throw UsageError("--builtin runs no game tool: leave out --game");
    // Pruning looks for old .uz files in the redirect, so without one it has no folder to search.
    if (options.prune && options.redirectDir.empty())
        throw UsageError("--prune needs --redirect");
    return options;
}

// The numbers here are plain text: the 1 to 64 of --jobs and the exit codes must change along with
// the job limit constants and the statuses in run.cpp.
std::string usageText()
{
    return "usage: mossvane-cli [OPTION]... PATH...\n"
           "Compresses Unreal Tournament packages into .uz files with the game's own tool, or Mossvane's.\n"
           "  PATH            a file, or a folder: its .unr .utx .umx .uax and .u files\n"
           "  -j, --jobs N    run at most N tools at once, 1 to 64 (default: the settings' MaxThreads, else 3)\n"
           "  --game DIR      the game's folder (default: the settings' utdir, else the Wine registry's)\n"
           "  --builtin       run Mossvane's own mossvane-uz, beside this program, in the game tool's place\n"
           "  -r, --recursive walk the folders' sub-folders too\n"
           "  --update        skip a file whose .uz has the file's very time of last change\n"
           "  --redirect DIR  move each new .uz into DIR, whole or not at all\n"
           "  --allow-larger  move a .uz larger than its file into DIR too (older clients crash on it)\n"
           "  --prune         remove each .uz in DIR whose package is not among the run's files\n"
           "  --verify        read each new .uz back: one that does not decode to its file fails\n"
           "  --include-stock the packages that every copy of the game ships too (left out by default)\n"
           "  --exclude GLOB  leave out the files whose names match GLOB (* ? [...]); may be repeated\n"
           "  --files-from FILE  also the PATHs that FILE lists, one a line (- reads standard input)\n"
           "  -0, --null      NUL ends each line of the output and each PATH of --files-from\n"
           "  --wait          wait for folders that another run works in, instead of exiting with 75\n"
           "  -n, --dry-run   tell what would be done, and run and write nothing\n"
           "  -q, --quiet     print only errors and the summary\n"
           "  -h, --help      show this text\n"
           "  --version       show the program's name and version\n"
           "Prints path, size before, size after and ratio, tab-separated, one line per finished file.\n"
           "Exit status: 0 all done, 1 a file failed or output was lost, 2 usage or no game tool,\n"
           "75 another run works in a folder of this one, 129/130/141/143 stopped by a hang-up,\n"
           "Ctrl+C, a closed pipe or kill.\n";
}

} // namespace cli
