// How mossvane-cli writes a name where a terminal would read it.
#include "cli/console_view.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeControls, NoNameCanCommandATerminalOrSplitALine)
{
    struct Case {
        const char* given;
        const char* shown;
    };
    for (const Case& c : {
             Case{"DM-Deck16][.unr", "DM-Deck16][.unr"},
             Case{"a\tb\nc\rd", "a\\tb\\nc\\rd"},
             Case{"back\\slash", "back\\\\slash"},
             Case{"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
             // C1 controls are escaped, the first and the last (U+0080, U+009F);
             // U+00A0 and the letters beyond are shown.
             Case{"\xc2\x80|\xc2\x9f|\xc2\xa0|caf\xc3\xa9", "\\xc2\\x80|\\xc2\\x9f|\xc2\xa0|caf\xc3\xa9"},
             // Bytes of no UTF-8 sequence: a Latin-1 byte, a cut sequence,
             // an overlong form, a surrogate.
             Case{"\xe9t\xc3|\xc0\xaf|\xed\xa0\x80", "\\xe9t\\xc3|\\xc0\\xaf|\\xed\\xa0\\x80"},
         }) {
        EXPECT_EQ(cli::escapeControls(c.given), c.shown) << c.given;
    }
}

} // namespace
