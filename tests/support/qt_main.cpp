// Entry of the window tests: one QApplication on Qt's offscreen platform for
// every test of the executable.
#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef _WIN32
    // Qt's offscreen platform on Windows sees only the Liberation fonts of
    // QT_QPA_FONTDIR and none of the aliases that fontconfig gives Linux, where
    // Arial is Liberation Sans, its metric twin.
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
