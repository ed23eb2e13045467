// Wine's registry file as text: read alike by both builds.
#include "platform/wine_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::RegistryValue;
using Kind = platform::RegistryValue::Kind;

// Holds single backslashes once compiled. The registry text doubles each of them, which is why the
// literals for file content below show four in a row.
constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UnrealTournament";

// Puts the signature line, the architecture line and the parent key Uninstall in front of body.
// The parent is a prefix of kKey, so a lookup has to go on past it to the full name. The body has
// to bring its own key header, or its values would belong to Uninstall.
std::string registryFile(const std::string& body, const std::string& arch = "win32")
{
    return "WINE REGISTRY Version 2\n"
           ";; All keys relative to \\\\Machine\n\n"
           "#arch="
        + arch
        + "\n\n"
          "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall] 1700000000\n"
          "#time=1da0000000000000\n\n"
        + body;
}

struct ValueCase {
    const char* name;
    // The complete text handed to the lookup, not a path; no file on disk is involved.
    std::string file;
    // An empty name asks for the key's default value, which the file writes as @ without quotes.
    const char* valueName;
    std::optional<Kind> kind; // nullopt: the key is missing
    // Compared for the kinds Other and Missing as well, where it has to be empty.
    std::string text;
};

TEST(WineRegistryFile, FindsValuesByTheirType)
{
    // The #time line stands between the header and the values and must not be taken for one of
    // them.
    const std::string key
        = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UnrealTournament] 1700000001\n"
          "#time=1da0000000000001\n";
    // In the UTF-16 case the bytes 43,00,3a,00 are the code units of "C:", low byte first, a
    // backslash at the line's end continues the list, and the closing 00,00 is dropped. In the
    // escape case \x00e9 becomes the UTF-8 bytes C3 A9, and \000 ends the text, so the b behind it
    // is lost. Binary values spread over several lines have to be skipped whole, or the value that
    // follows them would be missed.
    const std::vector<ValueCase> cases = {
        {"plain string with escaped backslashes",
         registryFile(key
                      + "\"DisplayName\"=\"Unreal Tournament\"\n"
                        "\"UninstallString\"=\"C:\\\\UnrealTournament\\\\System\\\\Setup.exe\"\n"),
         "UninstallString", Kind::Text, R"(C:\UnrealTournament\System\Setup.exe)"},
        {"key and value name in other letter case",
         registryFile("[SOFTWARE\\\\microsoft\\\\Windows\\\\currentversion\\\\UNINSTALL\\\\unrealtournament] 1\n"
                      "\"uninstallstring\"=\"C:\\\\UT\\\\System\\\\Setup.exe\"\n"),
         "UninstallString", Kind::Text, R"(C:\UT\System\Setup.exe)"},
        {"expandable string is not expanded",
         registryFile(key + "\"UninstallString\"=str(2):\"%ProgramFiles%\\\\UT\\\\System\\\\Setup.exe\"\n"),
         "UninstallString", Kind::Text, R"(%ProgramFiles%\UT\System\Setup.exe)"},
        {"escapes: quote, hex code unit, octal NUL ends the text",
         registryFile(key + "\"UninstallString\"=\"C:\\\\\\\"Caf\\x00e9\\\"\\\\a\\000b\"\n"), "UninstallString",
         Kind::Text, "C:\\\"Caf\xC3\xA9\"\\a"},
        {"expandable string stored as UTF-16 bytes",
         registryFile(key + "\"UninstallString\"=hex(2):43,00,3a,00,5c,00,\\\n  55,00,54,00,5c,00,00,00\n"),
         "UninstallString", Kind::Text, R"(C:\UT\)"},
        {"dword", registryFile(key + "\"UninstallString\"=dword:00000001\n"), "UninstallString", Kind::Other, ""},
        {"binary over two lines", registryFile(key + "\"UninstallString\"=hex:43,3a,5c,\\\n  55,54\n\"Other\"=\"x\"\n"),
         "UninstallString", Kind::Other, ""},
        {"multi string", registryFile(key + "\"UninstallString\"=str(7):\"C:\\\\UT\\000\\000\"\n"), "UninstallString",
         Kind::Other, ""},
        {"value after a binary value over several lines",
         registryFile(key + "\"Blob\"=hex:01,02,\\\n  03,04,\\\n  05\n\"UninstallString\"=\"C:\\\\UT\\\\\"\n"),
         "UninstallString", Kind::Text, R"(C:\UT\)"},
        {"default value", registryFile(key + "@=\"default\"\n\"UninstallString\"=\"x\"\n"), "", Kind::Text, "default"},
        {"Windows line ends",
         "WINE REGISTRY Version "
         "2\r\n\r\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UnrealTournament] 1\r\n"
         "\"UninstallString\"=\"C:\\\\UT\\\\System\\\\Setup.exe\"\r\n",
         "UninstallString", Kind::Text, R"(C:\UT\System\Setup.exe)"},
        {"empty string", registryFile(key + "\"UninstallString\"=\"\"\n"), "UninstallString", Kind::Text, ""},
        {"value missing from the key",
         registryFile(key
                      + "\"DisplayName\"=\"Unreal Tournament\"\n"
                        "[Software\\\\Other] 1\n\"UninstallString\"=\"C:\\\\Other\\\\\"\n"),
         "UninstallString", Kind::Missing, ""},
        {"only a longer key name",
         registryFile("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UnrealTournament2004] 1\n"
                      "\"UninstallString\"=\"C:\\\\UT2004\\\\System\\\\Setup.exe\"\n"),
         "UninstallString", std::nullopt, ""},
        {"not a registry file",
         "REGEDIT4\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UnrealTournament]\n"
         "\"UninstallString\"=\"C:\\\\UT\\\\\"\n",
         "UninstallString", std::nullopt, ""},
        {"empty file", "", "UninstallString", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // The cases share one test, so the trace is what names the failing one in the output.
        SCOPED_TRACE(c.name);
        const auto value = platform::wine::findValue(c.file, kKey, c.valueName);
        // No result means that the key was not found or the text is not a registry file; a key
        // that lacks the value gives a result of kind Missing. This has to be an ASSERT, as c.kind
        // is dereferenced below and may be empty. A mismatch therefore ends the test without
        // running the remaining cases.
        ASSERT_EQ(value.has_value(), c.kind.has_value());
        if (!value)
            continue;
        EXPECT_EQ(value->kind, *c.kind);
        EXPECT_EQ(value->text, c.text);
    }
}

TEST(WineRegistryFile, ThirtyTwoBitViewOfA64BitPrefix)
{
    // The two entries hold different paths, so the text returned tells which of them was read.
    const std::string both
        = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UnrealTournament] 1\n"
          "\"UninstallString\"=\"C:\\\\Native\\\\System\\\\Setup.exe\"\n"
          "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UnrealTournament] 1\n"
          "\"UninstallString\"=\"C:\\\\Wow\\\\System\\\\Setup.exe\"\n";
    // In a win64 file the lookup has to go through Wow6432Node: Software\Microsoft\... is sought
    // as Software\Wow6432Node\Microsoft\..., although the caller passes the plain key.
    const auto win64 = platform::wine::findValue32(registryFile(both, "win64"), kKey, "UninstallString");
    ASSERT_TRUE(win64.has_value());
    EXPECT_EQ(win64->text, R"(C:\Wow\System\Setup.exe)");

    // The same body again with just the #arch line changed, so that line alone decides the
    // outcome: a win32 file is read at the plain key even though a Wow6432Node entry is present.
    const auto win32 = platform::wine::findValue32(registryFile(both, "win32"), kKey, "UninstallString");
    ASSERT_TRUE(win32.has_value());
    EXPECT_EQ(win32->text, R"(C:\Native\System\Setup.exe)");

    // A 64-bit program's entry is not seen by a 32-bit one.
    const std::string nativeOnly
        = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\UnrealTournament] 1\n"
          "\"UninstallString\"=\"C:\\\\Native\\\\System\\\\Setup.exe\"\n";
    // There is no falling back to the plain key. Declared as win64, the file gives no result here,
    // although findValue would match that header.
    EXPECT_FALSE(platform::wine::findValue32(registryFile(nativeOnly, "win64"), kKey, "UninstallString"));
}

} // namespace
