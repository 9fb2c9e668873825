// SPDX-License-Identifier: GPL-2.0-or-later
#include "AppFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

namespace brisklet::test {
namespace {

class ExitTest : public AppFixture {
protected:
    // Edits every connection control and the bouquet list, then clicks "Exit".
    void editControls()
    {
        const MainWindowControls& w = window->controls();
        w.text1->setText("10.1.2.3");
        w.text7->setText("81b");
        w.text4->setText("viewer");
        w.text5->setText("p@ss:word");
        w.list1->addItems({"Sport", "News", "Sport"});
    }
    void clickExit() { QTest::mouseClick(window->controls().command3, Qt::LeftButton); }

    const QByteArray expectedCache = "Sport\r\nNews\r\nSport\r\n";
};

TEST_F(ExitTest, WritesTheConnectionThenTheListThenEndsTheProgram)
{
    for (int slot = 0; slot < 4; ++slot)
        store(QStringLiteral("lang%1").arg(slot), "7");
    openWindow();
    editControls();

    clickExit();

    // Unticked box: "0", and the hidden user name and password are saved all the same.
    EXPECT_EQ(stored("IP"), "10.1.2.3");
    EXPECT_EQ(stored("auth"), "0");
    EXPECT_EQ(stored("user"), "viewer");
    EXPECT_EQ(stored("pass"), "p@ss:word");
    EXPECT_EQ(stored("port"), "81b");
    EXPECT_EQ(cacheBytes(), expectedCache);
    EXPECT_EQ(endProgramCalls, 1);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(stored(QStringLiteral("lang%1").arg(slot)), "7");
}

TEST_F(ExitTest, TickedBoxIsStoredAsOneAndAnEmptyListAsAnEmptyFile)
{
    openWindow();
    QTest::mouseClick(window->controls().check3, Qt::LeftButton);
    clickExit();
    EXPECT_EQ(stored("auth"), "1");
    EXPECT_EQ(cacheBytes(), QByteArray());
    EXPECT_EQ(endProgramCalls, 1);
}

TEST_F(ExitTest, StoredValuesComeBackAtTheNextStart)
{
    openWindow();
    editControls();
    QTest::mouseClick(window->controls().check3, Qt::LeftButton);
    clickExit();

    const MainWindowControls& w = openWindow().controls();
    EXPECT_EQ(w.text1->text(), "10.1.2.3");
    EXPECT_EQ(w.text7->text(), "81b");
    EXPECT_EQ(w.text4->text(), "viewer");
    EXPECT_EQ(w.text5->text(), "p@ss:word");
    EXPECT_TRUE(w.check3->isChecked());
    EXPECT_EQ(w.list1->count(), 3);
    EXPECT_EQ(w.list1->item(2)->text(), "Sport");
}

TEST_F(ExitTest, RefusedRegistryWriteStopsThereAndASecondExitSucceeds)
{
    store("pass", "old-pass");
    store("port", "old-port");
    store("IP", "old-ip");
    store("auth", "1");
    writeCache("Old\r\n");
    openWindow();
    editControls();
    blockValue("user");

    testing::internal::CaptureStderr();
    clickExit();
    const std::string errorOutput = testing::internal::GetCapturedStderr();

    // IP and auth went out before the refused write; nothing after it did.
    EXPECT_EQ(stored("IP"), "10.1.2.3");
    EXPECT_EQ(stored("auth"), "0");
    EXPECT_EQ(stored("pass"), "old-pass");
    EXPECT_EQ(stored("port"), "old-port");
    EXPECT_EQ(cacheBytes(), QByteArray("Old\r\n"));
    EXPECT_EQ(endProgramCalls, 0);
    EXPECT_TRUE(window->isVisible());

    const QString shown = window->controls().statusBar1->currentMessage();
    EXPECT_TRUE(shown.contains("setting user to " + registry.filePath(kSettingsKey + "user"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains("p@ss:word"));
    EXPECT_EQ(errorOutput, shown.toStdString() + "\n");

    unblockValue("user");
    clickExit();
    EXPECT_EQ(stored("user"), "viewer");
    EXPECT_EQ(stored("pass"), "p@ss:word");
    EXPECT_EQ(stored("port"), "81b");
    EXPECT_EQ(cacheBytes(), "Old\r\n" + expectedCache); // loaded at start-up, then edited
    EXPECT_EQ(endProgramCalls, 1);
}

TEST_F(ExitTest, RefusedCacheFolderKeepsTheWindowOpenAndASecondExitSucceeds)
{
    openWindow();
    editControls();
    // A file where the cache folder must be created.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cacheFolderPath()).absolutePath()));
    QFile blocker(cacheFolderPath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    clickExit();
    EXPECT_EQ(stored("port"), "81b"); // the registry writes came first
    EXPECT_EQ(endProgramCalls, 0);
    EXPECT_TRUE(window->controls().statusBar1->currentMessage().contains(cacheFolderPath()));

    ASSERT_TRUE(QFile::remove(cacheFolderPath()));
    clickExit();
    EXPECT_EQ(cacheBytes(), expectedCache);
    EXPECT_EQ(endProgramCalls, 1);
}

TEST_F(ExitTest, ClosingTheWindowEndsTheProgramWithoutSaving)
{
    store("IP", "kept");
    openWindow();
    editControls();
    window->close();
    EXPECT_EQ(endProgramCalls, 1);
    EXPECT_EQ(stored("IP"), "kept");
    EXPECT_EQ(stored("user"), std::nullopt);
    EXPECT_FALSE(cacheBytes().has_value());
}

} // namespace
} // namespace brisklet::test
