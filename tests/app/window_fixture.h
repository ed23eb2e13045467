#pragma once

#include "app/errorbox.h"
#include "app/unti_main.h"
#include "gamedir/game_directory.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

// A main window over a settings file in a temporary folder, with the message
// boxes recorded instead of shown and no Wine prefix to look into.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("WINEPREFIX", QByteArray::fromStdString(temp.path() + "no-prefix"));
        gamedir::UTDir.clear();
        app::setBoxHandler([this](const app::BoxRequest& box) {
            boxes.push_back(box);
            return app::BoxAnswer::Ok;
        });
        settingsFile = temp.path() + "Mossvane.ini";
    }

    void TearDown() override
    {
        app::setBoxHandler({});
        gamedir::UTDir.clear();
    }

    std::unique_ptr<Tfrm_UZ_main> makeWindow(const std::string& settings = {})
    {
        return std::make_unique<Tfrm_UZ_main>(settings.empty() ? settingsFile : settings);
    }

    // Shows the window and lets its start-up run to its end.
    static void showWindow(Tfrm_UZ_main& w)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static QString q(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

    std::vector<QString> boxTexts() const
    {
        std::vector<QString> texts;
        for (const app::BoxRequest& b : boxes)
            texts.push_back(b.text);
        return texts;
    }

    testsupport::TempDir temp;
    std::string settingsFile;
    std::vector<app::BoxRequest> boxes;
};
