// The version check over a real TCP connection to a server on 127.0.0.1.
#include "update/version_check_qt.h"

#include "update_server.h"
#include "support/param_name.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <optional>

namespace {

using State = update::VersionCheck::State;

constexpr int kPatience = 20000; // ms; a bound on a hung test, not a speed

const QByteArray kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 31\r\n\r\n";

// What the window sees of the check.
struct Window {
    bool answer = true;
    QStringList questions;
    QList<QUrl> opened;
    QStringList failures;
};

std::unique_ptr<update::VersionCheckQt> start(Window& w, quint16 port, update::ServerTable servers)
{
    return std::make_unique<update::VersionCheckQt>(
        nullptr, 101,
        [&w](const QString& text) {
            w.questions << text;
            return w.answer;
        },
        [&w](const QUrl& url) { w.opened << url; }, [&w](const QString& message) { w.failures << message; },
        update::VersionCheckOptions{port, 0, std::move(servers)});
}

TEST(VersionCheckQt, TheTimerCountsFiveSecondsOnceFromCreation)
{
    update::VersionCheckQt check(nullptr, 101, {}, {}, {});
    EXPECT_TRUE(check.timer()->isActive());
    EXPECT_TRUE(check.timer()->isSingleShot());
    EXPECT_EQ(check.timer()->interval(), 5000);
    EXPECT_EQ(check.check().state(), State::Waiting);
    EXPECT_EQ(check.check().serverIndex(), 0);
}

TEST(VersionCheckQt, TheFirstQuestionIsNeverAskedBeforeFiveSeconds)
{
    // Checks made at eight points of one second: a timer that lets itself be
    // rounded towards a whole or half second fires early for some of them.
    constexpr int kChecks = 8;
    std::vector<std::unique_ptr<update::VersionCheckQt>> checks;
    std::vector<qint64> firedAfter;
    QTimer next;
    next.setTimerType(Qt::PreciseTimer);
    next.setInterval(1000 / kChecks);
    QObject::connect(&next, &QTimer::timeout, [&] {
        // Counted from just before the check is made, so the figure is never
        // smaller than the check's own wait.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        checks.push_back(std::make_unique<update::VersionCheckQt>(
            nullptr, 101, nullptr, nullptr, nullptr,
            update::VersionCheckOptions{update::kUpdatePort,
                                        5000,
                                        {"update.mossvane.invalid", "update2.mossvane.invalid"}}));
        // The moment the check leaves its wait is the first question.
        const update::VersionCheckQt* check = checks.back().get();
        QObject::connect(check->timer(), &QTimer::timeout, [clock, check, &firedAfter] {
            if (check->check().state() != update::VersionCheck::State::Waiting)
                firedAfter.push_back(clock->elapsed());
        });
        if (checks.size() == kChecks)
            next.stop();
    });
    next.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firedAfter.size() == kChecks; }, kPatience));
    for (const qint64 ms : firedAfter)
        EXPECT_GE(ms, 5000);
}

TEST(VersionCheckQt, AsksWithTheExactRequestAndUsesTheReplyOnce)
{
    UpdateServer server(kHead + "http://127.0.0.1/download\r\n102\r\n");
    Window w;
    auto check = start(w, server.port(), {"127.0.0.1", "127.0.0.1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->check().state() == State::Done; }, kPatience));

    EXPECT_EQ(server.received(), kRequestBytes);
    EXPECT_EQ(w.questions, QStringList{questionFor("102")});
    EXPECT_EQ(w.opened, QList<QUrl>{QUrl("http://127.0.0.1/download")});
    EXPECT_TRUE(w.failures.isEmpty());
    EXPECT_FALSE(check->timer()->isActive());

    // Even a timer started again asks nobody and shows no second box.
    check->timer()->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check->timer()->isActive(); }, kPatience));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(w.questions.size(), 1);
}

TEST(VersionCheckQt, APrimaryThatRefusesLeavesTheQuestionToTheFallback)
{
    // Nobody listens on 127.0.0.2 at the server's port, so the primary refuses.
    UpdateServer server(kHead + "http://127.0.0.1/download\r\n0102");
    Window w;
    auto check = start(w, server.port(), {"127.0.0.2", "127.0.0.1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->check().state() == State::Done; }, kPatience));

    EXPECT_EQ(check->check().serverIndex(), 1);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.received(), kRequestBytes);
    EXPECT_EQ(w.questions, QStringList{questionFor("0102")});
    EXPECT_EQ(w.opened.size(), 1);
}

TEST(VersionCheckQt, WhenBothRefuseNothingIsShownAndTheIndexIsZero)
{
    Window w;
    auto check = start(w, refusingPort(), {"127.0.0.1", "127.0.0.1"});
    QSignalSpy errors(check->socket(), &QTcpSocket::errorOccurred);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->check().state() == State::Done; }, kPatience));

    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(check->check().serverIndex(), 0);
    EXPECT_TRUE(w.questions.isEmpty());
    EXPECT_TRUE(w.failures.isEmpty());
}

TEST(VersionCheckQt, ANameThatCannotBeLookedUpEndsTheCheckWithoutTheFallback)
{
    // An empty label: refused by the resolver itself, so no query leaves the
    // machine. Not under .invalid, which is never looked up at all.
    UpdateServer server(kHead + "http://127.0.0.1/download\r\n102");
    Window w;
    auto check = start(w, server.port(), {"no..such.host", "127.0.0.1"});
    QSignalSpy states(check->socket(), &QTcpSocket::stateChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->check().state() == State::Done; }, kPatience));
    QCoreApplication::processEvents();

    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first().first().value<QAbstractSocket::SocketState>(), QAbstractSocket::HostLookupState)
        << "the name reached the resolver";
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(check->check().serverIndex(), 0);
    EXPECT_TRUE(w.questions.isEmpty());
    EXPECT_TRUE(w.failures.isEmpty());
}

TEST(VersionCheckQt, NamesUnderInvalidAreNeverLookedUp)
{
    // The hosts of a build that sets none: no name server is asked about them.
    Window w;
    auto check = start(w, 80, {"update.mossvane.invalid", "update2.Mossvane.INVALID."});
    QSignalSpy states(check->socket(), &QTcpSocket::stateChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->check().state() == State::Done; }, kPatience));
    QCoreApplication::processEvents();
    EXPECT_TRUE(states.isEmpty()) << "the socket never began a lookup";
    EXPECT_TRUE(w.questions.isEmpty());
    EXPECT_TRUE(w.failures.isEmpty());
}

TEST(VersionCheckQt, AServerThatNeverAnswersLeavesTheWindowResponsive)
{
    UpdateServer server({}, false);
    Window w;
    auto check = start(w, server.port(), {"127.0.0.1", "127.0.0.1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received() == kRequestBytes; }, kPatience));

    QPushButton button(QStringLiteral("Comprez"));
    button.show();
    QSignalSpy clicks(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return timerRan; }, kPatience));

    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(check->check().state(), State::Connected);
    EXPECT_TRUE(w.questions.isEmpty());
    // Closing the window while the check waits is fine too.
    check.reset();
}

struct HostileCase {
    const char* name;
    QByteArray reply;
    int questions;
    std::optional<QStringList> failures; // none: whatever the garbage gives
};

class HostileReplies : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileReplies, OpenNothing)
{
    UpdateServer server(GetParam().reply);
    Window w;
    auto check = start(w, server.port(), {"127.0.0.1", "127.0.0.1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->check().state() == State::Done; }, kPatience));

    EXPECT_EQ(w.questions.size(), GetParam().questions);
    EXPECT_TRUE(w.opened.isEmpty());
    if (GetParam().failures) {
        EXPECT_EQ(w.failures, *GetParam().failures);
    }
    EXPECT_LE(w.failures.size(), 1);
}

QByteArray flood()
{
    // Far more than is kept; whatever part of it is read, its last line is "0".
    QByteArray bytes = kHead;
    while (bytes.size() < 4 * 1024 * 1024)
        bytes += "0\r\n";
    return bytes;
}

QByteArray binary()
{
    QByteArray bytes;
    for (int i = 1; i < 300000; ++i)
        bytes += static_cast<char>((i * 131) % 256);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HostileReplies,
    testing::Values(HostileCase{"FileAddress", kHead + "file:///etc/passwd\r\n102", 1, QStringList{}},
                    HostileCase{"ScriptAddress", kHead + "javascript:alert(1)\r\n999", 1, QStringList{}},
                    HostileCase{"NoHost", kHead + "http:///etc/passwd\r\n999", 1, QStringList{}},
                    HostileCase{"NotAUrl", kHead + "http://[::1\r\n999", 1, QStringList{}},
                    HostileCase{"Markup", kHead + "http://127.0.0.1/\r\n<img src=x>", 0,
                                QStringList{"'<img src=x>' is not a valid integer value"}},
                    HostileCase{"Flood", flood(), 0, QStringList{}},
                    HostileCase{"Nuls", QByteArray(1 << 20, '\0'), 0, QStringList{}},
                    HostileCase{"ClosedWithoutAWord", QByteArray(), 0, QStringList{}},
                    HostileCase{"Binary", binary() + "\r\nhttp://127.0.0.1/\r\n0", 0, std::nullopt}),
    testsupport::ByName());

} // namespace
