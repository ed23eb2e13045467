/*
 * Feeds an update::VersionCheck its timer, connect, read and error events by hand and checks what
 * it does through a fake client and a fake window. The usual order is tmr_VerCheckTimer,
 * cs_VerCheckConnect, then cs_VerCheckRead; the tests also send events early, twice, or after the
 * check has ended. The fakes record the calls made to them, and the tests compare those records
 * with the check's state and server index. The message text, the line splitting and the number
 * conversion are also tested directly, without a VersionCheck.
 */
#include "update/version_check.h"

#include "platform/error.h"
#include "support/param_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using update::ErrorEvent;
using update::VersionCheck;
using State = VersionCheck::State;

// Delivers no events by itself: open and send just record, and the test calls the handlers that a
// real connection would trigger. The one exception is duringOpen.
struct FakeClient final : update::VersionCheckClient {
    std::vector<std::pair<std::string, std::uint16_t>> opens;
    std::vector<std::string> sent;
    int closes = 0;
    // What open returns. False means the attempt could not even start, which is a different case
    // from a Connect error reported later.
    bool openStarts = true;
    // Runs inside open, as a client that reports a failure at once would.
    std::function<void()> duringOpen;

    bool open(const std::string& host, std::uint16_t port) override
    {
        // Recorded before duringOpen runs, so that an open nested inside the callback is listed
        // after this one: primary first, then fallback.
        opens.emplace_back(host, port);
        // The member is emptied before the callback runs. The callback may lead to a nested open
        // for the fallback, and without the exchange that open would report a second failure.
        if (duringOpen)
            std::exchange(duringOpen, {})();
        return openStarts;
    }
    void send(const std::string& bytes) override { sent.push_back(bytes); }
    void close() override { ++closes; }
};

// The client pointer must be set before the first question, since confirm reads its close count.
struct FakeWindow final : update::VersionCheckWindow {
    FakeClient* client = nullptr;
    bool answer = true;
    std::vector<std::string> questions;
    std::vector<std::string> opened;
    // Stays -1 until a question is asked, a value that no count of closes can have.
    int closesBeforeQuestion = -1;

    bool confirm(const std::string& text) override
    {
        questions.push_back(text);
        // Taken at the moment of the question; the final count of closes could not tell whether
        // the connection was closed before the box or after it.
        closesBeforeQuestion = client->closes;
        return answer;
    }
    void openAddress(const std::string& address) override { opened.push_back(address); }
};

const update::ServerTable kServers{"primary.test", "fallback.test"};
// No headers follow the request line, so the second line break at once makes the empty line that
// ends the request.
constexpr const char* kRequest = "GET /getversion.php3?program=mossvane HTTP/1.0\r\n\r\n";

// The version is passed as text because the box repeats it as received, such as "0102" with its
// zero. The 101 is the running version that the fixture gives to its check.
std::string question(const std::string& version)
{
    return "Version " + version
        + " of Mossvane is out.\r\nYou are currently using version 101.\r\n"
          "Do you want to go to the homepage to download the latest version ?";
}

class Check : public testing::Test {
protected:
    // Runs after all members are built, so window.client is still null while VersionCheck is being
    // constructed.
    Check() { window.client = &client; }

    // Timer, connection, and one readable event with reply.
    void answer(const std::string& reply)
    {
        check.tmr_VerCheckTimer();
        check.cs_VerCheckConnect();
        check.cs_VerCheckRead(reply);
    }
    int error(ErrorEvent event)
    {
        // Starts at a value other than zero, so that a returned 0 proves the handler wrote to the
        // code it got by reference.
        int code = 10061;
        check.cs_VerCheckError(event, code);
        return code;
    }

    // The client and the window are declared before the check, which is built from them and
    // destroyed before them.
    FakeClient client;
    FakeWindow window;
    VersionCheck check{client, window, kServers, 101};
};

// ---- Replies -------------------------------------------------------------

struct ReplyCase {
    const char* name;
    std::string reply;
    std::optional<std::string> shownVersion; // the box names it; none: no box
    // Empty when the reply must be handled without an exception.
    std::string failure = {};                // the conversion's message
};

// Check already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Replies : public Check, public testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, ShowTheBoxOnlyForANewerVersion)
{
    const ReplyCase& c = GetParam();
    if (c.failure.empty()) {
        answer(c.reply);
    } else {
        // The exception passes from cs_VerCheckRead through answer to here. The checks below the
        // block still run, so a version that cannot be converted must also leave the state Done
        // and the connection closed once.
        try {
            answer(c.reply);
            ADD_FAILURE() << "no failure";
        } catch (const platform::AppError& e) {
            EXPECT_EQ(std::string(e.what()), c.failure);
        }
    }
    EXPECT_EQ(check.state(), State::Done);
    EXPECT_EQ(client.sent, std::vector<std::string>{kRequest});
    // Read once, and the connection closed right after, before any box.
    EXPECT_EQ(client.closes, 1);
    if (c.shownVersion) {
        EXPECT_EQ(window.questions, std::vector<std::string>{question(*c.shownVersion)});
        EXPECT_EQ(window.closesBeforeQuestion, 1);
        EXPECT_EQ(window.opened, std::vector<std::string>{"http://mossvane.test/get"});
    } else {
        EXPECT_TRUE(window.questions.empty());
        EXPECT_TRUE(window.opened.empty());
    }
}

// Ends after the address line, so whatever a row appends becomes the version line. With "102" the
// reply splits into five lines: status, content type, an empty one, the address and the version.
// The last two are what the check uses.
const std::string kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhttp://mossvane.test/get\r\n";

// The number decides whether there is a box, but the text is what the box shows: "$80" is 128,
// above 101, and is shown as "$80". 0xFFFFFFFF wraps to -1 and so counts as older. "[error]" in
// small letters ends the check silently, while in capitals it goes to the conversion and fails
// there.
INSTANTIATE_TEST_SUITE_P(
    Version, Replies,
    testing::Values(
        ReplyCase{"Newer", kHead + "102", "102"}, ReplyCase{"NewerWithOneBreakAfter", kHead + "102\r\n", "102"},
        ReplyCase{"Same", kHead + "101", std::nullopt}, ReplyCase{"Older", kHead + "100", std::nullopt},
        ReplyCase{"Negative", kHead + "-500", std::nullopt},
        ReplyCase{"LeadingZeroNamedAsReceived", kHead + "0102", "0102"},
        ReplyCase{"LeadingBlanks", kHead + "  102", "  102"}, ReplyCase{"Hexadecimal", kHead + "$80", "$80"},
        ReplyCase{"HexadecimalAllBitsIsMinusOne", kHead + "0xFFFFFFFF", std::nullopt},
        ReplyCase{"Largest", kHead + "2147483647", "2147483647"},
        ReplyCase{"TrailingBlank", kHead + "102 ", std::nullopt, "'102 ' is not a valid integer value"},
        ReplyCase{"TooLarge", kHead + "2147483648", std::nullopt, "'2147483648' is not a valid integer value"},
        ReplyCase{"Markup", kHead + "<b>102</b>", std::nullopt, "'<b>102</b>' is not a valid integer value"},
        ReplyCase{"ErrorMarker", kHead + "[error]", std::nullopt},
        ReplyCase{"ErrorMarkerInCapitals", kHead + "[ERROR]", std::nullopt, "'[ERROR]' is not a valid integer value"}),
    testsupport::ByName());

// After "102\r\n\r\n" the last line is empty and converts to 0, so there is no box. A single line
// has no address before it and is ignored, even if it is a newer number. A NUL ends the text, so
// in the last row the address becomes the last line and is what fails to convert. The literal
// there is split because "\0102" would be read as the octal escape \010 followed by a 2.
INSTANTIATE_TEST_SUITE_P(
    Shape, Replies,
    testing::Values(ReplyCase{"TrailingEmptyLine", kHead + "102\r\n\r\n", std::nullopt},
                    ReplyCase{"TrailingLfCr", kHead + "102\n\r", std::nullopt}, ReplyCase{"Empty", "", std::nullopt},
                    ReplyCase{"OneLine", "102", std::nullopt}, ReplyCase{"OneLineWithBreak", "102\r\n", std::nullopt},
                    ReplyCase{"BareTwoLines", "http://mossvane.test/get\n102", "102"},
                    ReplyCase{"CrOnly", "junk\rhttp://mossvane.test/get\r102", "102"},
                    ReplyCase{"NulEndsTheText", kHead + "102\0\r\n999"s, "102"},
                    ReplyCase{"NulBeforeTheVersion",
                              kHead
                                  + "\0"
                                    "102"s,
                              std::nullopt, "'http://mossvane.test/get' is not a valid integer value"}),
    testsupport::ByName());

// ---- Hostile replies: nothing opened, nothing broken ---------------------

TEST_F(Check, OnlyTheFirst64KiBOfAReplyAreKept)
{
    // The two lines that would show the box lie beyond the kept part.
    std::string reply(update::kMaxReply - 3, 'A');
    // The first three bytes added, a break, "0" and a break, fill the reply to exactly kMaxReply.
    // The kept text thus ends in the line "0", which is older than 101. Were the rest kept too,
    // the last two lines would be an address and 102, and the box would show.
    reply += "\n0\nhttp://mossvane.test/get\n102";
    answer(reply);
    EXPECT_TRUE(window.questions.empty());

    // The same lines within the kept part are used.
    FakeClient client2;
    FakeWindow window2;
    window2.client = &client2;
    // A new check is needed because the first one is Done after its reply and ignores further
    // events.
    VersionCheck check2{client2, window2, kServers, 101};
    check2.tmr_VerCheckTimer();
    check2.cs_VerCheckConnect();
    // The tail added next is 29 bytes long, so the whole reply ends 11 bytes short of the limit.
    std::string fits(update::kMaxReply - 40, 'A');
    fits += "\nhttp://mossvane.test/get\n102";
    ASSERT_LE(fits.size(), update::kMaxReply);
    check2.cs_VerCheckRead(fits);
    EXPECT_EQ(window2.opened, std::vector<std::string>{"http://mossvane.test/get"});
}

TEST_F(Check, HugeBinaryAndManyLinedRepliesOpenNothing)
{
    std::string binary;
    // The remainder plus one lies between 1 and 255, so no NUL ends the text early. The product
    // wraps for large i, which is well defined for unsigned and keeps that range.
    for (unsigned i = 1; i <= 4u * 1024 * 1024; ++i)
        binary += static_cast<char>((i * 7919u) % 255 + 1);
    // Starts with a NUL, so it holds no lines at all.
    std::string nuls(1 << 20, '\0');
    // 5000 times 6 bytes is 30000, below the 64 KiB limit: the true last line, "line", reaches the
    // conversion and fails.
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += "line\r\n";
    for (const std::string& reply : {binary, nuls, lines}) {
        FakeClient c;
        FakeWindow w;
        w.client = &c;
        VersionCheck v{c, w, kServers, 101};
        v.tmr_VerCheckTimer();
        v.cs_VerCheckConnect();
        try {
            v.cs_VerCheckRead(reply);
        } catch (const platform::AppError&) {
            // A last line that is no number is told to the user, and that is all.
        }
        // Holds for the replies that threw as well as for those that did not.
        EXPECT_EQ(v.state(), State::Done);
        EXPECT_EQ(c.closes, 1);
        EXPECT_TRUE(w.opened.empty());
    }
}

// ---- The address that Yes opens -------------------------------------------

struct AddressCase {
    std::string address;
    bool opened;
};

class Addresses : public Check, public testing::WithParamInterface<AddressCase> {};

TEST_P(Addresses, OnlyWebAddressesAreOpened)
{
    // A bare two-line reply. With the empty address it still splits into two lines, "" and "102",
    // so the question is asked for that row too.
    answer(GetParam().address + "\r\n102\r\n");
    // The question comes whatever the address is; the address matters only once the answer is Yes.
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.opened.size(), GetParam().opened ? 1u : 0u) << GetParam().address;
    if (GetParam().opened) {
        EXPECT_EQ(window.opened.front(), GetParam().address);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, Addresses,
    testing::Values(AddressCase{"http://mossvane.test/get", true}, AddressCase{"https://mossvane.test/get?v=102", true},
                    AddressCase{"HTTP://MOSSVANE.TEST/", true}, AddressCase{"HtTpS://mossvane.test", true},
                    AddressCase{"http://127.0.0.1:8080/x", true}, AddressCase{"file:///etc/passwd", false},
                    AddressCase{"javascript:alert(1)", false}, AddressCase{"mailto:a@b.test", false},
                    AddressCase{"ftp://mossvane.test/", false}, AddressCase{"mossvane.test/get", false},
                    AddressCase{"", false}, AddressCase{"http:", false}, AddressCase{"http:mossvane.test", false},
                    AddressCase{"http://", false}, AddressCase{"http:///etc/passwd", false},
                    AddressCase{"https://\\\\server\\share", false}, AddressCase{"httpx://mossvane.test", false},
                    AddressCase{" http://mossvane.test", false}, AddressCase{"http://mossvane.test/a b", false},
                    AddressCase{"http://mossvane.test/\t", false}, AddressCase{"http://mossvane.test/\x7f", false},
                    AddressCase{"HTTP://mossvane.test/\x1b[2J", false}));

TEST_F(Check, NoOpensNothing)
{
    window.answer = false;
    answer(kHead + "102");
    EXPECT_EQ(window.questions.size(), 1u);
    EXPECT_TRUE(window.opened.empty());
}

// The new version is text and keeps its leading zero, while the current one is a number. The
// second pair, 7 and 6, shows that neither is fixed in the message.
TEST(Message, IsTheNinePiecesInOrder)
{
    EXPECT_EQ(update::newVersionMessage("0102", 101),
              "Version 0102 of Mossvane is out.\r\nYou are currently using version 101.\r\n"
              "Do you want to go to the homepage to download the latest version ?");
    EXPECT_EQ(update::newVersionMessage("7", 6),
              "Version 7 of Mossvane is out.\r\nYou are currently using version 6.\r\n"
              "Do you want to go to the homepage to download the latest version ?");
}

// ---- Lines ---------------------------------------------------------------

struct LinesCase {
    std::string text;
    std::vector<std::string> lines;
};

class Lines : public testing::TestWithParam<LinesCase> {};

TEST_P(Lines, FollowTheBreakRules)
{
    EXPECT_EQ(update::splitLines(GetParam().text), GetParam().lines);
}

using V = std::vector<std::string>;
// CR, LF and the pair CR LF each count as one break, but LF CR counts as two: in "a\n\rb" the LF
// ends "a", the CR ends an empty line, and "b" remains. A break at the very end closes its line
// without starting another, so "a\r\n" is one line and "a\r\n\r\n" is two. Blanks are kept, and a
// NUL ends the text.
INSTANTIATE_TEST_SUITE_P(Breaks, Lines,
                         testing::Values(LinesCase{"", V{}}, LinesCase{"a", V{"a"}}, LinesCase{"a\rb", V{"a", "b"}},
                                         LinesCase{"a\nb", V{"a", "b"}}, LinesCase{"a\r\nb", V{"a", "b"}},
                                         LinesCase{"a\n\rb", V{"a", "", "b"}}, LinesCase{"a\r\rb", V{"a", "", "b"}},
                                         LinesCase{"a\r\n\r\nb", V{"a", "", "b"}}, LinesCase{"a\r\n", V{"a"}},
                                         LinesCase{"a\n", V{"a"}}, LinesCase{"a\r", V{"a"}},
                                         LinesCase{"a\r\n\r\n", V{"a", ""}}, LinesCase{"a\n\r", V{"a", ""}},
                                         LinesCase{"\r\n", V{""}}, LinesCase{"\n\n\n", V{"", "", ""}},
                                         LinesCase{" a \t", V{" a \t"}}, LinesCase{"a\0b\nc"s, V{"a"}},
                                         LinesCase{"\0a"s, V{}}, LinesCase{"a\n\0"s, V{"a"}}));

// ---- StrToIntOrZero ------------------------------------------------------

struct IntCase {
    std::string text;
    std::optional<std::int32_t> value; // none: the conversion fails
};

// Has the same name as the function under test, so the calls below need the update:: qualifier;
// without it they would name this class.
class StrToIntOrZero : public testing::TestWithParam<IntCase> {};

TEST_P(StrToIntOrZero, ConvertsOrFailsWithTheMessage)
{
    const IntCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(update::StrToIntOrZero(c.text), *c.value) << c.text;
        return;
    }
    try {
        update::StrToIntOrZero(c.text);
        ADD_FAILURE() << "'" << c.text << "' converted";
    } catch (const platform::AppError& e) {
        // The message quotes the text unchanged, blanks and tabs included.
        EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid integer value");
    }
}

// Empty text is 0 and leading blanks are skipped. The prefixes $, x and 0x in either case mean
// hexadecimal, so "X65" is 6 * 16 + 5 = 101. Hexadecimal covers all 32 bits and wraps into the
// negative range: 0x80000000 is INT32_MIN and $FFFFFFFF is -1.
INSTANTIATE_TEST_SUITE_P(Values, StrToIntOrZero,
                         testing::Values(IntCase{"", 0}, IntCase{"101", 101}, IntCase{"0102", 102}, IntCase{"   7", 7},
                                         IntCase{"-3", -3}, IntCase{"+3", 3}, IntCase{"2147483647", INT32_MAX},
                                         IntCase{"-2147483648", INT32_MIN}, IntCase{"$7FFFFFFF", INT32_MAX},
                                         IntCase{"0x80000000", INT32_MIN}, IntCase{"X65", 101}, IntCase{"x66", 102},
                                         IntCase{"0X66", 102}, IntCase{"$FFFFFFFF", -1}));

// A lone blank fails although empty text does not, and a tab is not skipped as a blank is. Decimal
// numbers fail one step outside the signed range instead of wrapping, and $100000000 fails because
// it needs a 33rd bit. A sign before $ and a prefix without digits fail as well.
INSTANTIATE_TEST_SUITE_P(Failures, StrToIntOrZero,
                         testing::Values(IntCase{" ", std::nullopt}, IntCase{"102 ", std::nullopt},
                                         IntCase{"\t102", std::nullopt}, IntCase{"2147483648", std::nullopt},
                                         IntCase{"-2147483649", std::nullopt}, IntCase{"$100000000", std::nullopt},
                                         IntCase{"-$10", std::nullopt}, IntCase{"1.5", std::nullopt},
                                         IntCase{"[ERROR]", std::nullopt}, IntCase{"0x", std::nullopt}));

// ---- The state machine ---------------------------------------------------

TEST_F(Check, TheTimerAsksThePrimaryOnceOnPort80)
{
    EXPECT_EQ(check.state(), State::Waiting);
    check.tmr_VerCheckTimer();
    // A second tick while the connection is being tried must not open another.
    check.tmr_VerCheckTimer();
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces. Port 80 is the default, as the fixture passes no port.
    EXPECT_EQ(client.opens, (std::vector<std::pair<std::string, std::uint16_t>>{{"primary.test", 80}}));
    EXPECT_EQ(check.state(), State::TryingPrimary);

    check.cs_VerCheckConnect();
    check.cs_VerCheckConnect();
    EXPECT_EQ(client.sent, std::vector<std::string>{kRequest});
    EXPECT_EQ(check.state(), State::Connected);

    // After the reply the check is over: a later timer, read or error does nothing.
    check.cs_VerCheckRead(kHead + "102");
    check.cs_VerCheckRead(kHead + "103");
    check.tmr_VerCheckTimer();
    // The code is still cleared after the end, though nothing else changes.
    EXPECT_EQ(error(ErrorEvent::Connect), 0);
    EXPECT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(client.opens.size(), 1u);
    EXPECT_EQ(client.closes, 1);
}

TEST_F(Check, TheRequestIsExactlyTheGetLineAndAnEmptyLine)
{
    check.tmr_VerCheckTimer();
    check.cs_VerCheckConnect();
    ASSERT_EQ(client.sent.size(), 1u);
    // Written out instead of using kRequest, so that a mistaken change to that constant cannot
    // pass unnoticed.
    EXPECT_EQ(client.sent.front(), std::string("GET /getversion.php3?program=mossvane HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(client.sent.front().find("Host"), std::string::npos);
}

TEST_F(Check, EventsBeforeTheTimerDoNothing)
{
    check.cs_VerCheckConnect();
    check.cs_VerCheckRead(kHead + "102");
    // Clears the code but does not go on to the fallback: in Waiting no server has been tried yet.
    EXPECT_EQ(error(ErrorEvent::Connect), 0);
    EXPECT_EQ(check.state(), State::Waiting);
    EXPECT_TRUE(client.opens.empty() && client.sent.empty() && window.questions.empty());
}

TEST_F(Check, APortOtherThan80IsUsedForBothServers)
{
    // Shares the fakes with the fixture's own check, which stays in Waiting here and so adds
    // nothing to the recorded opens.
    VersionCheck onPort{client, window, kServers, 101, 8080};
    onPort.tmr_VerCheckTimer();
    int code = 1;
    onPort.cs_VerCheckError(ErrorEvent::Connect, code);
    EXPECT_EQ(client.opens,
              (std::vector<std::pair<std::string, std::uint16_t>>{{"primary.test", 8080}, {"fallback.test", 8080}}));
}

TEST_F(Check, APrimaryThatRefusesSendsTheQuestionToTheFallback)
{
    check.tmr_VerCheckTimer();
    EXPECT_EQ(error(ErrorEvent::Connect), 0);
    EXPECT_EQ(check.serverIndex(), 1);
    EXPECT_EQ(check.state(), State::TryingFallback);
    ASSERT_EQ(client.opens.size(), 2u);
    EXPECT_EQ(client.opens[1].first, "fallback.test");

    check.cs_VerCheckConnect();
    check.cs_VerCheckRead(kHead + "102");
    // Sent once, since the primary never connected and the request goes out on connecting.
    EXPECT_EQ(client.sent, std::vector<std::string>{kRequest});
    EXPECT_EQ(window.opened, std::vector<std::string>{"http://mossvane.test/get"});
}

TEST_F(Check, WhenBothRefuseTheIndexIsZeroAgainAndNothingMoreIsTried)
{
    check.tmr_VerCheckTimer();
    EXPECT_EQ(error(ErrorEvent::Connect), 0);
    // The first refusal moved the index from 0 to 1 and opened the fallback; this one sets it back
    // to 0 and ends the check.
    EXPECT_EQ(error(ErrorEvent::Connect), 0);
    EXPECT_EQ(check.serverIndex(), 0);
    EXPECT_EQ(check.state(), State::Done);
    // The index is 0 again, as it was before the first refusal, so only the state Done keeps this
    // error from opening the fallback a second time.
    EXPECT_EQ(error(ErrorEvent::Connect), 0);
    check.tmr_VerCheckTimer();
    EXPECT_EQ(client.opens.size(), 2u);
    EXPECT_EQ(check.serverIndex(), 0);
}

TEST_F(Check, AFailureReportedFromWithinOpenStillReachesTheFallback)
{
    // Runs while tmr_VerCheckTimer is still inside the primary's open. The state must already be
    // TryingPrimary by then, or the error would be ignored as it is in Waiting.
    client.duringOpen = [this] { EXPECT_EQ(error(ErrorEvent::Connect), 0); };
    check.tmr_VerCheckTimer();
    // The outer open returns true after the fallback's open has begun; that late result must not
    // set the state back to TryingPrimary.
    EXPECT_EQ(check.state(), State::TryingFallback);
    ASSERT_EQ(client.opens.size(), 2u);
    EXPECT_EQ(client.opens[1].first, "fallback.test");
}

struct EndCase {
    const char* name;
    // Gets the check and the client as arguments because the table is built before any fixture
    // object exists.
    std::function<void(VersionCheck&, FakeClient&)> steps;
    // The server at which the check ended: 0 for the primary, 1 for the fallback.
    std::int32_t index;
};

class EndsWithoutFallback : public Check, public testing::WithParamInterface<EndCase> {};

TEST_P(EndsWithoutFallback, AndSaysNothing)
{
    GetParam().steps(check, client);
    EXPECT_EQ(check.state(), State::Done);
    EXPECT_EQ(check.serverIndex(), GetParam().index);
    // Counted after the steps, as the rows differ: one open if the check ended at the primary, two
    // at the fallback. The error and the timer below must not add to it.
    const std::size_t opens = client.opens.size();
    EXPECT_EQ(error(ErrorEvent::Connect), 0);
    check.tmr_VerCheckTimer();
    EXPECT_EQ(client.opens.size(), opens);
    EXPECT_TRUE(window.questions.empty());
}

// Does for a given VersionCheck what the fixture's error does for its own; the lambdas in the
// table are not members and cannot call that one.
int clear(VersionCheck& check, ErrorEvent event)
{
    int code = 5;
    check.cs_VerCheckError(event, code);
    return code;
}

INSTANTIATE_TEST_SUITE_P(Failures, EndsWithoutFallback,
                         testing::Values(EndCase{"PrimaryCannotStart",
                                                 [](VersionCheck& v, FakeClient& c) {
                                                     // An open that cannot start ends the check at once,
                                                     // and the single recorded open shows that the
                                                     // fallback is not tried.
                                                     c.openStarts = false;
                                                     v.tmr_VerCheckTimer();
                                                     EXPECT_EQ(c.opens.size(), 1u);
                                                 },
                                                 0},
                                         EndCase{"FallbackCannotStart",
                                                 [](VersionCheck& v, FakeClient& c) {
                                                     v.tmr_VerCheckTimer();
                                                     // Set after the timer, so that the primary's open
                                                     // starts normally and just the fallback's fails. The
                                                     // index then stays 1, unlike after two refusals,
                                                     // which set it back to 0.
                                                     c.openStarts = false;
                                                     EXPECT_EQ(clear(v, ErrorEvent::Connect), 0);
                                                     EXPECT_EQ(c.opens.size(), 2u);
                                                 },
                                                 1},
                                         EndCase{"LookupOfThePrimary",
                                                 [](VersionCheck& v, FakeClient&) {
                                                     v.tmr_VerCheckTimer();
                                                     // General ends the check here, where Connect in the
                                                     // same state would move on to the fallback.
                                                     EXPECT_EQ(clear(v, ErrorEvent::General), 0);
                                                 },
                                                 0},
                                         EndCase{"LookupOfTheFallback",
                                                 [](VersionCheck& v, FakeClient&) {
                                                     v.tmr_VerCheckTimer();
                                                     EXPECT_EQ(clear(v, ErrorEvent::Connect), 0);
                                                     EXPECT_EQ(clear(v, ErrorEvent::General), 0);
                                                 },
                                                 1},
                                         EndCase{"ReceiveAfterConnecting",
                                                 [](VersionCheck& v, FakeClient&) {
                                                     v.tmr_VerCheckTimer();
                                                     v.cs_VerCheckConnect();
                                                     EXPECT_EQ(clear(v, ErrorEvent::Receive), 0);
                                                     // This reply would show the box if the check were
                                                     // still connected, as 102 is above 101. It must be
                                                     // ignored after the receive error.
                                                     v.cs_VerCheckRead("http://mossvane.test/get\n102");
                                                 },
                                                 0},
                                         EndCase{"DisconnectAfterConnecting",
                                                 [](VersionCheck& v, FakeClient&) {
                                                     v.tmr_VerCheckTimer();
                                                     v.cs_VerCheckConnect();
                                                     EXPECT_EQ(clear(v, ErrorEvent::Disconnect), 0);
                                                 },
                                                 0},
                                         EndCase{"SendOnTheFallback",
                                                 [](VersionCheck& v, FakeClient&) {
                                                     v.tmr_VerCheckTimer();
                                                     EXPECT_EQ(clear(v, ErrorEvent::Connect), 0);
                                                     v.cs_VerCheckConnect();
                                                     // Ending on the fallback by an error other than
                                                     // Connect leaves the index at 1.
                                                     EXPECT_EQ(clear(v, ErrorEvent::Send), 0);
                                                 },
                                                 1}),
                         testsupport::ByName());

TEST_F(Check, EveryErrorCodeIsCleared)
{
    for (const ErrorEvent event : {ErrorEvent::General, ErrorEvent::Send, ErrorEvent::Receive, ErrorEvent::Connect,
                                   ErrorEvent::Disconnect, ErrorEvent::Accept}) {
        FakeClient c;
        FakeWindow w;
        w.client = &c;
        VersionCheck v{c, w, kServers, 101};
        // The code must be cleared in Waiting, after the timer and after the connect event,
        // whether or not the event changes anything else.
        EXPECT_EQ(clear(v, event), 0);
        v.tmr_VerCheckTimer();
        EXPECT_EQ(clear(v, event), 0);
        // What this does depends on the event before it: after Connect it reaches the fallback's
        // attempt, while after General the check is already Done and ignores it.
        v.cs_VerCheckConnect();
        EXPECT_EQ(clear(v, event), 0);
        EXPECT_TRUE(w.questions.empty());
    }
}

} // namespace
