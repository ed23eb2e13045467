// The application's last guard, under its own TApplication.
#include "app/application.h"
#include "app/errorbox.h"
#include "platform/process.h"

#include <QEvent>
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <vector>

namespace {

class Throwing final : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Cannot open file /x/y.unr");
        return QObject::event(e);
    }
};

TEST(ApplicationGuard, AFailureThatEscapesAHandlerIsShownNotThrown)
{
    std::vector<QString> shown;
    app::setBoxHandler([&](const app::BoxRequest& box) {
        shown.push_back(box.text);
        EXPECT_EQ(box.title, "Mossvane");
        return app::BoxAnswer::Ok;
    });
    Throwing target;
    QEvent e(QEvent::User);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&target, &e));
    EXPECT_EQ(shown, (std::vector<QString>{"Cannot open file /x/y.unr."}));

    // Events that do not fail pass as before.
    QEvent other(QEvent::Type(QEvent::User + 1));
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&target, &other));
    EXPECT_EQ(shown.size(), 1u);
    app::setBoxHandler({});
}

TEST(ApplicationArguments, QtOptionsOnTheCommandLineChangeNothing)
{
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight) << "-reverse was ignored";
    EXPECT_EQ(QCoreApplication::arguments().size(), 1);
}

#ifndef _WIN32
// main() starts the application as a launcher that ignores SIGCHLD would
// (bash's trap '' CHLD): the tools' exit codes are still read.
TEST(ApplicationStart, AToolsExitCodeIsReadWhateverTheLauncherDidWithChildSignals)
{
    platform::GuardedProcess process;
    EXPECT_EQ(process.runAndWait({"/bin/sh", {"-c", "exit 3"}}), 3);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifndef _WIN32
    std::signal(SIGCHLD, SIG_IGN);
#endif
    // What a user might type; the program hands none of it to Qt.
    char reverse[] = "-reverse";
    char style[] = "-style";
    char windows[] = "windows";
    char* userArgv[] = {argv[0], reverse, style, windows, nullptr};
    TApplication::Arguments arguments(userArgv);
    TApplication application(arguments);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
