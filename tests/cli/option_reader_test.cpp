// The command-line reader that both programs parse with.
#include "cli/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the reader makes of a command line with one option -o/--output that
// takes a value and a flag -f: each argument as "flag", "value:<v>" or
// "operand:<a>", or "error:<what>".
std::vector<std::string> read(const std::vector<std::string>& arguments)
{
    std::vector<std::string> seen;
    cli::OptionReader reader(arguments);
    try {
        while (reader.next()) {
            if (reader.isOperand())
                seen.push_back("operand:" + reader.argument());
            else if (reader.is({"-f"}))
                seen.push_back("flag");
            else if (const auto value = reader.value({"-o", "--output"}, "needs a folder"))
                seen.push_back("value:" + *value);
            else
                seen.push_back("unknown:" + reader.argument());
        }
    } catch (const cli::UsageError& error) {
        seen.push_back(std::string("error:") + error.what());
    }
    return seen;
}

TEST(OptionReader, ReadsEachSpellingOfAnOptionAndItsValue)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {{"-f", "a", "-o", "dir"}, {"flag", "operand:a", "value:dir"}},
        {{"--output=dir", "--output", "-f"}, {"value:dir", "value:-f"}}, // the next argument, whatever it is
        {{"--output="}, {"value:"}},
        {{"-o=dir"}, {"unknown:-o=dir"}}, // "=" belongs to long names only
        {{"--outputs=x", "-fo"}, {"unknown:--outputs=x", "unknown:-fo"}},
        {{"-o"}, {"error:-o needs a folder"}},
        {{"-f", "--output"}, {"flag", "error:--output needs a folder"}},
        {{"--", "-f", "--", "-o"}, {"operand:-f", "operand:--", "operand:-o"}},
        {{"", "-", "a"}, {"operand:", "unknown:-", "operand:a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(read(c.arguments), c.seen);
    }
}

} // namespace
