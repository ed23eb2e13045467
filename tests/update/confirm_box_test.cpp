// The version check with the program's real boxes, wired as the window wires it.
#include "app/errorbox.h"
#include "update/version_check_qt.h"

#include "update_server.h"
#include "support/param_name.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using State = update::VersionCheck::State;

constexpr int kPatience = 20000; // ms; a bound on a hung test, not a speed

// Acts on the next message box as soon as it is shown.
void onNextBox(std::function<void(QMessageBox*)> action)
{
    // A modal box blocks its caller in a nested event loop, so this has to be called before the
    // box opens. The timer keeps firing inside that loop and finds the box there.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopping first keeps a second tick from running the action again if the action
            // itself processes events. deleteLater puts off the deletion, so the running lambda
            // and its captured action stay alive until it has returned.
            poll->deleteLater();
            poll->stop();
            action(box);
        }
    });
    poll->start(5);
}

// Values copied out of a box while it is open, because the expectations run after it has closed.
struct Seen {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString text;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
};

// The text has to match with its mnemonic mark, as in "&Yes". Without a match the test is marked
// as failed and nothing is clicked, so the box stays open.
void click(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

Seen look(QMessageBox* box)
{
    Seen seen;
    seen.title = box->windowTitle();
    seen.icon = box->icon();
    seen.format = box->textFormat();
    seen.text = box->text();
    // This is the name Qt gives the label that draws the text. Were it not found, labelFormat
    // would stay AutoText and the PlainText expectations would fail instead of passing unnoticed.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        seen.labelFormat = label->textFormat();
    for (QAbstractButton* b : box->buttons())
        seen.buttons << b->text();
    // The order of the buttons depends on the platform's dialog layout, so they are sorted to
    // compare alike everywhere.
    seen.buttons.sort();
    seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
    return seen;
}

TEST(ConfirmBox, ShowsMarkupAsPlainTextWithYesAsDefaultAndNoForEsc)
{
    // An empty handler leaves the question to a real QMessageBox, which is what onNextBox waits
    // for.
    app::setBoxHandler({});
    const QString text = QStringLiteral("Version <b>102</b> <img src=\"file:///etc/hostname\"> is out.");
    Seen seen;
    // Capturing seen by reference works because the lambda runs while showBox is still blocked;
    // the click is what lets showBox return.
    onNextBox([&](QMessageBox* box) {
        seen = look(box);
        click(box, "&Yes");
    });
    EXPECT_EQ(app::showBox(nullptr, {app::BoxKind::Question, QStringLiteral("Confirm"), text}), app::BoxAnswer::Yes);
    EXPECT_EQ(seen.title, "Confirm");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.labelFormat, Qt::PlainText);
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.buttons, (QStringList{"&No", "&Yes"}));
    EXPECT_EQ(seen.defaultButton, "&Yes");
    EXPECT_EQ(seen.escapeButton, "&No");
}

TEST(ConfirmBox, TheErrorBoxShowsAServersMarkupAsPlainTextToo)
{
    app::setBoxHandler({});
    Seen seen;
    onNextBox([&](QMessageBox* box) {
        seen = look(box);
        box->button(QMessageBox::Ok)->click();
    });
    app::showErrorBox(nullptr, QStringLiteral("'<img src=x>' is not a valid integer value"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.labelFormat, Qt::PlainText);
    // The message was passed without a full stop; the box's text has one added at its end.
    EXPECT_EQ(seen.text, "'<img src=x>' is not a valid integer value.");
}

// The question comes unasked, seconds after start: Enter held down as it
// appears (its repeats) answers nothing; a key pressed while it is shown does.
TEST(ConfirmBox, AHeldKeyDoesNotAnswerTheQuestion)
{
    app::setBoxHandler({});
    bool repeatsLeftItOpen = false;
    onNextBox([&](QMessageBox* box) {
        // Keys go to the widget that has the focus, as real ones would, or to the box itself when
        // none has it.
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Y}) {
            for (int i = 0; i < 3; ++i) {
                // The last argument marks the event as an auto-repeat, which is how a key held
                // down since before the box appeared arrives.
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(target, &release);
            }
        }
        // This has to be read before the next key press, which is a fresh one without the repeat
        // flag and closes the box.
        repeatsLeftItOpen = box->isVisible();
        QTest::keyClick(target, Qt::Key_Return);
    });
    const app::BoxAnswer answer = app::showBox(nullptr,
                                               {app::BoxKind::Question, QStringLiteral("Confirm"),
                                                QStringLiteral("Go?")});
    EXPECT_TRUE(repeatsLeftItOpen);
    EXPECT_EQ(answer, app::BoxAnswer::Yes) << "Yes stays the default for a key pressed while the box is shown";
}

// A message of the program's own, commands and paths in it, is shown whole,
// however long: free to wrap at its blanks and after each separator of a
// long path, never cut, and the box stays within the screen.
TEST(ConfirmBox, TheProgramsOwnMessagesAreWrappedNeverCut)
{
    app::setBoxHandler({});
    QString path = QStringLiteral("/home/player/.wine/drive_c/UnrealTournament");
    // Each level adds 38 characters, so nine levels and the 43 of the start make a path of 385
    // characters without one blank to wrap at.
    for (int level = 1; level <= 9; ++level)
        path += QStringLiteral("/LongFolderName_%1_abcdefghijklmnopqrst").arg(level);
    const QString message
        = QStringLiteral("Wine is needed to run the game's ucc.exe on Linux, and it cannot be found. Install wine and, "
                         "for the 32-bit ucc.exe, wine32 (on Debian and Ubuntu: sudo dpkg --add-architecture i386, "
                         "sudo apt update, then sudo apt install wine wine32:i386), or select a game directory that "
                         "holds the Linux ucc-bin. Unable to write to ")
        + path + QStringLiteral("/System/Mossvane.ini");
    QString text;
    QString read; // what a screen reader gets of the box's label
    QRect box;
    QRect screen;
    onNextBox([&](QMessageBox* b) {
        text = b->text();
        if (auto* label = b->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label))
                read = face->text(QAccessible::Name);
        }
        box = b->frameGeometry();
        screen = b->screen()->availableGeometry();
        b->button(QMessageBox::Ok)->click();
    });
    app::showErrorBox(nullptr, message);

    // U+200B is the zero-width space that lets a line break without showing anything. With those
    // taken out, the text must equal the message plus its full stop, which proves that nothing was
    // dropped or replaced. The same holds for the text a screen reader gets.
    EXPECT_EQ(QString(text).remove(QChar(0x200B)), message + QLatin1Char('.'));
    EXPECT_EQ(QString(read).remove(QChar(0x200B)), message + QLatin1Char('.'));
    EXPECT_FALSE(text.contains(QChar(0x2026))) << "cut";
    EXPECT_TRUE(text.contains(QStringLiteral("/\u200BLongFolderName_5_"))) << "the path may break at its separators";
    EXPECT_LE(box.width(), screen.width() + 8);
    EXPECT_LE(box.height(), screen.height());
}

// A window with a version check wired to the program's real boxes, as the
// main window wires it, asking a server that sends reply.
struct WiredCheck {
    explicit WiredCheck(const QByteArray& reply) : server(reply)
    {
        // The running version is 101, so a reply of 102 leads to the question. The 0 in the
        // options is the wait before the first request; tests call onNextBox after building this
        // struct and before they let the event loop run.
        check = new update::VersionCheckQt(
            &window, 101,
            [this](const QString& text) {
                return app::showBox(&window, {app::BoxKind::Question, QStringLiteral("Confirm"), text})
                    == app::BoxAnswer::Yes;
            },
            [this](const QUrl& url) { opened << url; },
            [this](const QString& message) {
                // The message is recorded before the box is shown, because showErrorBox does not
                // return until the box is closed.
                failures << message;
                app::showErrorBox(&window, message);
            },
            update::VersionCheckOptions{server.port(), 0, {"127.0.0.1", "127.0.0.1"}});
        window.show();
    }

    UpdateServer server;
    QWidget window;
    update::VersionCheckQt* check = nullptr;
    QList<QUrl> opened;
    QStringList failures;
};

// One version line from the server and the UTF-8 start and end that the box's text must have. The
// middle is not compared, since long texts are shortened there.
struct ServerTextCase {
    const char* name;
    QByteArray versionLine;
    const char* shownStart;
    const char* shownEnd;
};

class ServerTextInABox : public testing::TestWithParam<ServerTextCase> {};

TEST_P(ServerTextInABox, IsShortAndVisibleAndTheBoxFitsTheScreen)
{
    app::setBoxHandler({});
    // After the empty line that ends the header, the reply's first line is the download address
    // and its second is the version.
    WiredCheck wired("HTTP/1.0 200 OK\r\n\r\nhttp://127.0.0.1/download\r\n" + GetParam().versionLine);
    QString text;
    QRect box;
    QRect button;
    QRect screen;
    onNextBox([&](QMessageBox* b) {
        text = b->text();
        box = b->frameGeometry();
        QAbstractButton* answer = b->buttons().constLast();
        // The button's position is relative to its parent, so it is mapped to global coordinates
        // before being compared with the screen. All measuring happens before Escape closes the
        // box.
        button = QRect(answer->mapToGlobal(QPoint(0, 0)), answer->size());
        screen = b->screen()->availableGeometry();
        // Escape dismisses the error box and answers No to the question, so no case here may open
        // the address.
        QTest::keyClick(b, Qt::Key_Escape);
    });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return wired.check->check().state() == State::Done && !text.isEmpty(); }, kPatience));
    // The check can reach Done while its box is still open, so the end of the modal box is awaited
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, kPatience));

    EXPECT_TRUE(text.startsWith(QString::fromUtf8(GetParam().shownStart))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8(GetParam().shownEnd))) << text.toStdString();
    // Splitting at the line feed leaves the carriage return on the line, where it counts towards
    // the 200.
    for (const QString& line : text.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 200) << line.toStdString();
    EXPECT_TRUE(text.isValidUtf16()) << "a cut between the two halves of a surrogate pair";
    // Converting to UCS-4 joins surrogate pairs, so a letter beyond U+FFFF is tested as one
    // character. isPrint rejects control and format characters, which covers both U+0001 and
    // U+202E; only line ends are exempt.
    for (const char32_t c : text.toUcs4())
        EXPECT_TRUE(c == U'\r' || c == U'\n' || QChar::isPrint(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    // On a screen this narrow Qt gives a box of unbreakable text the screen's
    // whole width, give or take its frame; its height is the box's own.
    EXPECT_LE(box.width(), screen.width() + 8);
    EXPECT_LE(box.height(), screen.height() / 2);
    EXPECT_TRUE(screen.contains(button)) << "the box's button can be reached";
    EXPECT_TRUE(wired.opened.isEmpty());
}

QByteArray repeated(const char* piece, int times)
{
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

// The reply's bytes are text in the system's 8-bit code page: UTF-8 here,
// Windows-1252 on Windows, where U+202E's three bytes are three letters.
#ifdef _WIN32
constexpr const char* kShownOverride = "'1\u00E2\u20AC\u00AE2<U+0001>' is not a valid integer value.";
// Each of the four UTF-8 bytes of U+1F600 is read here as a letter of its own: F0, 9F, 98 and 80
// become the four characters below.
constexpr const char* kShownAstralStart = "'\u00F0\u0178\u02DC\u20AC";
constexpr const char* kShownAstralEnd = "\u00F0\u0178\u02DC\u20ACx' is not a valid integer value.";
#else
// Characters that would be invisible or turn the text's direction are expected spelled out as
// their code points.
constexpr const char* kShownOverride = "'1<U+202E>2<U+0001>' is not a valid integer value.";
constexpr const char* kShownAstralStart = "'\U0001F600\U0001F600";
constexpr const char* kShownAstralEnd = "\U0001F600x' is not a valid integer value.";
#endif

// The first three cases send about 60000 bytes that are not a number and end in the error box.
// LeadingZeros is just as long, but its value is 102, which is above 101, so it leads to the
// question with the zeros shortened.
INSTANTIATE_TEST_SUITE_P(
    Box, ServerTextInABox,
    testing::Values(
        ServerTextCase{"ShortWords", repeated("ab ", 20000), "'ab ab ab", "ab ' is not a valid integer value."},
        ServerTextCase{"NoBlanks", repeated("x", 60000), "'xxx", "xxx' is not a valid integer value."},
        // Letters beyond the first 65536, two UTF-16 units each, placed
        // so that both ends of the cut fall inside a pair.
        ServerTextCase{"AstralLetters", repeated("\xF0\x9F\x98\x80", 15000) + "x", kShownAstralStart, kShownAstralEnd},
        ServerTextCase{"DirectionOverride",
                       "1\xE2\x80\xAE"
                       "2\x01",
                       kShownOverride, kShownOverride},
        ServerTextCase{"LeadingZeros", repeated("0", 60000) + "102", "Version 000",
                       "102 of Mossvane is out.\r\nYou are currently using version 101.\r\n"
                       "Do you want to go to the homepage to download the latest version ?"}),
    testsupport::ByName());

// One way of answering the question, and whether it should open the address.
struct AnswerCase {
    const char* name;
    std::function<void(QMessageBox*)> answer;
    bool opens;
};

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, OnlyYesOpensTheAddress)
{
    app::setBoxHandler({});
    WiredCheck wired("HTTP/1.0 200 OK\r\n\r\nhttp://127.0.0.1/download\r\n102\r\n");
    Seen seen;
    onNextBox([&](QMessageBox* box) {
        seen = look(box);
        GetParam().answer(box);
    });
    // A non-empty text shows that the action has really seen a box, so a check that finished
    // without asking cannot pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wired.check->check().state() == State::Done && !seen.text.isEmpty(); },
                                kPatience));
    // The box has closed again before the check's handler returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, kPatience));

    EXPECT_EQ(seen.text, questionFor("102"));
    EXPECT_EQ(seen.title, "Confirm");
    EXPECT_EQ(wired.opened, GetParam().opens ? QList<QUrl>{QUrl("http://127.0.0.1/download")} : QList<QUrl>{});
    EXPECT_TRUE(wired.failures.isEmpty());
}

// Enter is a fresh key press and takes the default, Yes. Closing the window counts as the escape
// button, No, so it must open nothing, just like Esc.
INSTANTIATE_TEST_SUITE_P(
    Box, Answers,
    testing::Values(AnswerCase{"Yes", [](QMessageBox* b) { click(b, "&Yes"); }, true},
                    AnswerCase{"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, true},
                    AnswerCase{"No", [](QMessageBox* b) { click(b, "&No"); }, false},
                    AnswerCase{"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
                    AnswerCase{"Close", [](QMessageBox* b) { b->close(); }, false}),
    testsupport::ByName());

} // namespace
