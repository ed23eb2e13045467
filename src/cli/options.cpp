#include "cli/options.h"

#include "config/settings.h"

#include <charconv>

namespace cli {

namespace {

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

Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    bool onlyPaths = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
            options.paths.push_back(arg);
            continue;
        }
        // The value of an option: the rest of "--name=value", or the next argument.
        const auto value = [&](const std::string& name) -> std::string {
            if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0)
                return arg.substr(name.size() + 1);
            if (i + 1 >= arguments.size())
                throw UsageError(name + " needs a value");
            return arguments[++i];
        };
        const auto is = [&](const std::string& name) {
            return arg == name || (name.starts_with("--") && arg.starts_with(name + "="));
        };
        if (arg == "--")
            onlyPaths = true;
        else if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "-r" || arg == "--recursive")
            options.recursive = true;
        else if (arg == "--update")
            options.update = true;
        else if (arg == "-0" || arg == "--null")
            options.null = true;
        else if (arg == "--verify")
            options.verify = true;
        else if (arg == "--allow-larger")
            options.allowLarger = true;
        else if (arg == "--builtin")
            options.builtin = true;
        else if (arg == "--wait")
            options.wait = true;
        else if (arg == "-n" || arg == "--dry-run")
            options.dryRun = true;
        else if (arg == "-q" || arg == "--quiet")
            options.quiet = true;
        else if (arg == "--prune")
            options.prune = true;
        else if (arg == "--include-stock")
            options.includeStock = true;
        else if (is("--exclude")) {
            options.excludes.push_back(value("--exclude"));
            if (options.excludes.back().empty())
                throw UsageError("--exclude needs a pattern");
        } else if (arg.starts_with("-j") && arg.size() > 2 && arg[2] != '=')
            options.jobLimit = parseJobLimit(arg.substr(2));
        else if (arg == "-j")
            options.jobLimit = parseJobLimit(value("-j"));
        else if (is("--jobs"))
            options.jobLimit = parseJobLimit(value("--jobs"));
        else if (is("--game")) {
            options.gameDir = value("--game");
            if (options.gameDir.empty())
                throw UsageError("--game needs a folder");
        } else if (is("--redirect")) {
            options.redirectDir = value("--redirect");
            if (options.redirectDir.empty())
                throw UsageError("--redirect needs a folder");
        } else if (is("--files-from")) {
            options.filesFrom = value("--files-from");
            if (options.filesFrom.empty())
                throw UsageError("--files-from needs a file, or - for standard input");
        } else
            throw UsageError("unknown option '" + arg + "'");
    }
    if (options.paths.empty() && options.filesFrom.empty() && !options.help && !options.version)
        throw UsageError("no PATH given");
    if (options.builtin && !options.gameDir.empty())
        throw UsageError("--builtin runs no game tool: leave out --game");
    if (options.prune && options.redirectDir.empty())
        throw UsageError("--prune needs --redirect");
    return options;
}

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
