// Runs with Mossvane's own compressor: the job list's menu item that chooses
// it, the setting that keeps it, and a real run of the built mossvane-uz
// with no game directory at all.

#include "support/bytes.h"
#include "window_fixture.h"

#include <QLabel>

#include "jobs/builtin_tool.h"
#include "jobs/jobs_controller.h"
#include "platform/filesystem.h"
#include "uz/uz.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::bytesOf;

class OwnCompressorTest : public WindowTest {
protected:
    void TearDown() override
    {
        if (w)
            cancelEveryJob(*w);
        w.reset();
        WindowTest::TearDown();
    }

    void start()
    {
        w = makeWindow();
        showWindow(*w);
    }

    // Closes the window as its close box does and starts a new one on the
    // same settings.
    void restart()
    {
        ASSERT_TRUE(w->close());
        w.reset();
        start();
    }

    QString cell(int row, int column) const { return lv_Files(*w)->model()->index(row, column).data().toString(); }

    std::unique_ptr<Tfrm_UZ_main> w;
};

TEST_F(OwnCompressorTest, TheItemStartsOffAndIsKeptAcrossARestart)
{
    start();
    QAction* item = UseMossvanesowncompressor1(*w);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->objectName(), "UseMossvanesowncompressor1");
    EXPECT_TRUE(pm_Files(*w)->actions().contains(item));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(w->jobsController().usesBuiltinTool());
    const auto mark = [&] { return w->findChild<QLabel*>(QStringLiteral("lbl_OwnCompressor")); };
    ASSERT_NE(mark(), nullptr);
    EXPECT_TRUE(mark()->isHidden());
    EXPECT_TRUE(btn_Comprez(*w)->toolTip().isEmpty()) << "off, the window is as it always was";
    const QRect comprez = btn_Comprez(*w)->geometry();

    item->trigger();
    EXPECT_TRUE(w->jobsController().usesBuiltinTool());
    // Shown without the menu, and nothing moves for it.
    EXPECT_FALSE(mark()->isHidden());
    EXPECT_TRUE(btn_Comprez(*w)->geometry().contains(mark()->geometry())) << "on the button";
    EXPECT_EQ(btn_Comprez(*w)->geometry(), comprez);
    EXPECT_TRUE(btn_Comprez(*w)->toolTip().startsWith("Compresses with Mossvane's own compressor"));
    restart();
    EXPECT_FALSE(mark()->isHidden()) << "kept across a restart, and shown from the start";
    EXPECT_NE(testsupport::readFile(settingsFile).find("OwnCompressor=1"), std::string::npos);
    EXPECT_TRUE(UseMossvanesowncompressor1(*w)->isChecked());
    EXPECT_TRUE(w->jobsController().usesBuiltinTool());

    UseMossvanesowncompressor1(*w)->trigger();
    EXPECT_FALSE(w->jobsController().usesBuiltinTool());
    restart();
    EXPECT_FALSE(UseMossvanesowncompressor1(*w)->isChecked());
    EXPECT_FALSE(w->jobsController().usesBuiltinTool());
    EXPECT_TRUE(boxes.empty());
}

// No game directory, no game's tool: the built program beside this one
// compresses a folder of packages, and each .uz holds its file, byte for byte
// as the codec makes it.
TEST_F(OwnCompressorTest, WithNoGameFolderARunOfTheBuiltProgramEndsDone)
{
    start();
#ifdef _WIN32
    // The registry of the prepared Wine prefix names a game; this run must
    // do without it.
    w->setGameDirectory({});
#endif
    ASSERT_TRUE(w->gameDirectory().empty());
    UseMossvanesowncompressor1(*w)->trigger();
    ASSERT_TRUE(jobs::findBuiltinTool()) << "the build puts this test beside mossvane-uz";

    std::mt19937 random(24);
    std::string noise(40000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string periodic;
    while (periodic.size() < 300000) // more than one block
        periodic += "texture row " + std::to_string(periodic.size() % 7) + ' ';
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "class Deck" + std::to_string(i % 40) + " extends ZoneInfo;\n";
    const std::vector<std::string> files = {
        temp.file("Maps/DM-Deck.unr", text),
        temp.file("Maps/Noise.uax", noise),
        temp.file("Maps/Rows.utx", periodic),
    };
    for (const std::string& f : files)
        w->AddJobFile(f);
    QTest::mouseClick(btn_Comprez(*w), Qt::LeftButton);
    ASSERT_TRUE(w->isRunning());
    ASSERT_TRUE(waitForIdle(*w, 30000));

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(w->windowTitle(), "-=] Mossvane [=-  (done)");
    for (std::size_t row = 0; row < files.size(); ++row) {
        const std::string& file = w->jobList().row(row).caption;
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> data = bytesOf(testsupport::readFile(file));
        const std::vector<std::uint8_t> written = bytesOf(testsupport::readFile(file + ".uz"));
        const int r = static_cast<int>(row);
        EXPECT_TRUE(lv_Files(*w)
                        ->model()
                        ->index(r, 0)
                        .data(Qt::ToolTipRole)
                        .toString()
                        .endsWith("\nby Mossvane's own compressor"));
        EXPECT_EQ(cell(r, 2), QString::number(written.size()));
        EXPECT_EQ(cell(r, 3),
                  QString::number(jobs::roundedPercent(static_cast<std::int64_t>(written.size()),
                                                       static_cast<std::int64_t>(data.size())))
                      + "%");
        const std::string name = platform::fileNameOf(file);
        EXPECT_EQ(written, uz::compress(name, data));
        const uz::Package back = uz::decompress(written);
        EXPECT_EQ(back.name, name);
        EXPECT_EQ(back.data, data);
    }
}

} // namespace
