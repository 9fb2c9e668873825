// SPDX-License-Identifier: GPL-2.0-or-later
#include "AppFixture.h"

#include "app/LanguageDialog.h"
#include "platform/ListLimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <map>

namespace brisklet::test {
namespace {

// Something at the cache file's path that is no readable file.
enum class CacheBlock {
    // The cache file is either written from cacheFile or absent, with nothing else at its path.
    None,
    Unreadable, // a file whose reading fails: the process's own memory, read from address 0
    Folder,     // a folder, which is no file at all
};

// One row of the table-driven startup test: what is stored before the window opens, and every
// control value expected once it has loaded. Rows in kCases are positional aggregates, so a new
// field must be added at the same place in every row.
struct StartupCase {
    const char* name;
    std::map<QString, QString> storedValues;
    std::optional<QByteArray> cacheFile; // bytes of chanlist.txt; nothing for no file
    // Applied after cacheFile in the test; no row in kCases sets both.
    CacheBlock cacheBlock = CacheBlock::None;
    // Expected after the load
    QStringList list1;
    // Judged by the rows, text1 shows the stored IP, text7 the port, text4 the user and text5 the
    // password.
    QString text1, text7, text4, text5;
    // Expected state of check3, which also decides whether the credential labels and boxes are
    // visible.
    bool authTicked = false;
    // The joined language names, as in "English->German->->"; empty in the rows where the load
    // stops before showing them.
    QString text9;
    std::optional<std::array<int, 4>> dialogSlots; // nothing: the dialog was not loaded
    std::array<QString, 4> dialogTexts{};          // the boxes' texts when it was
};

// Lets gtest print a failing case by its name instead of the struct's raw bytes.
void PrintTo(const StartupCase& c, std::ostream* out)
{
    *out << c.name;
}

// Base connection values; the port "8080x" is no number, yet the rows expect it in text7
// unchanged.
const std::map<QString, QString> kConnection{
    {"user", "admin"}, {"pass", "s3cret"}, {"port", "8080x"}, {"IP", "192.168.1.7"}, {"auth", "0"}};

// Takes extra by value and lets each of its entries add to or override the same name in
// kConnection.
std::map<QString, QString> connectionWith(std::map<QString, QString> extra)
{
    std::map<QString, QString> values = kConnection;
    for (const auto& [name, value] : extra)
        values[name] = value;
    return values;
}

// Connection values plus the four language slots, each given as the text the store would hold.
std::map<QString, QString> withLanguages(const char* lang0, const char* lang1, const char* lang2, const char* lang3)
{
    return connectionWith({{"lang0", lang0}, {"lang1", lang1}, {"lang2", lang2}, {"lang3", lang3}});
}

// Order per row: name, stored values, cache bytes, cache block, then list, text1, text7, text4,
// text5, auth box, text9, dialog slots and box texts. Rows like MissingUserLoadsNothing expect the
// defaults of NothingStored, so a failed step leaves every control as it was.
const StartupCase kCases[] = {
    {"NothingStored", {}, {}, CacheBlock::None, {}, "", "80", "root", "tarnwick", false, "", {}},
    {"ConnectionValuesOnly", kConnection, {}, CacheBlock::None, {}, "192.168.1.7", "8080x", "admin", "s3cret", false,
     "", {}},
    {"AuthOneTicksTheBox", connectionWith({{"auth", "1"}}), {}, CacheBlock::None, {}, "192.168.1.7", "8080x", "admin",
     "s3cret", true, "", {}},
    {"AuthZeroOneCountsAsOn", connectionWith({{"auth", "01"}}), {}, CacheBlock::None, {}, "192.168.1.7", "8080x",
     "admin", "s3cret", true, "", {}},
    {"AuthNotANumberStopsBeforeLanguages",
     [] { auto v = withLanguages("0", "8", "-1", "-1"); v["auth"] = "x"; return v; }(), {}, CacheBlock::None, {},
     "192.168.1.7", "8080x", "admin", "s3cret", false, "", {}},
    {"MissingUserLoadsNothing", [] { auto v = withLanguages("0", "8", "-1", "-1"); v.erase("user"); return v; }(), {},
     CacheBlock::None, {}, "", "80", "root", "tarnwick", false, "", {}},
    {"MissingAuthKeepsTheFourTexts",
     [] { auto v = withLanguages("0", "8", "-1", "-1"); v.erase("auth"); return v; }(), {}, CacheBlock::None, {},
     "192.168.1.7", "8080x", "admin", "s3cret", false, "", {}},
    {"LanguagesEnglishGermanNoneNone", withLanguages("0", "8", "-1", "-1"), {}, CacheBlock::None, {}, "192.168.1.7",
     "8080x", "admin", "s3cret", false, "English->German->->", std::array{0, 8, -1, -1},
     {"English", "German", "", ""}},
    {"LanguagesAllNone", withLanguages("-1", "-1", "-1", "-1"), {}, CacheBlock::None, {}, "192.168.1.7", "8080x",
     "admin", "s3cret", false, "->->->", std::array{-1, -1, -1, -1}, {"", "", "", ""}},
    {"LanguageNineStopsAtItsSlot", withLanguages("0", "8", "9", "2"), {}, CacheBlock::None, {}, "192.168.1.7",
     "8080x", "admin", "s3cret", false, "", std::array{0, 8, -1, -1}, {"English", "German", "None", "None"}},
    {"LanguageMinusTwoStopsAtItsSlot", withLanguages("3", "-2", "1", "2"), {}, CacheBlock::None, {}, "192.168.1.7",
     "8080x", "admin", "s3cret", false, "", std::array{3, -1, -1, -1}, {"Norwegian", "None", "None", "None"}},
    {"MissingLanguageValueAppliesNone",
     [] { auto v = withLanguages("0", "8", "-1", "-1"); v.erase("lang3"); return v; }(), {}, CacheBlock::None, {},
     "192.168.1.7", "8080x", "admin", "s3cret", false, "", {}},
    {"CacheAndEverythingStored", withLanguages("1", "1", "1", "1"), QByteArray("Favourites\r\n\r\nSport\r\n"),
     CacheBlock::None, {"Favourites", "", "Sport"}, "192.168.1.7", "8080x", "admin", "s3cret", false,
     "French->French->French->French", std::array{1, 1, 1, 1}, {"French", "French", "French", "French"}},
    {"UnreadableCacheSkipsTheRegistry", withLanguages("0", "8", "-1", "-1"), {}, CacheBlock::Unreadable, {}, "", "80",
     "root", "tarnwick", false, "", {}},
    {"FolderAtTheCachePathIsNoCache", withLanguages("0", "8", "-1", "-1"), {}, CacheBlock::Folder, {}, "192.168.1.7",
     "8080x", "admin", "s3cret", false, "English->German->->", std::array{0, 8, -1, -1},
     {"English", "German", "", ""}},
};

// AppFixture supplies the store, the cache paths and the window; GetParam() gives the StartupCase.
class StartupLoadTest : public AppFixture, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupLoadTest, ControlsShowWhatWasStored)
{
    const StartupCase& c = GetParam();
    // Everything is stored before openWindow, since the checks below find it already loaded.
    for (const auto& [name, value] : c.storedValues)
        store(name, value);
    if (c.cacheFile)
        writeCache(*c.cacheFile);
    // A symbolic link to /proc/self/mem makes the cache path exist but fail when read; the folder
    // is made first because QFile::link does not create it.
    if (c.cacheBlock == CacheBlock::Unreadable) {
        ASSERT_TRUE(QDir().mkpath(cacheFolderPath()));
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), cachePath()));
    }
    // A folder at the path itself; the row expects it treated as no cache, with the stored values
    // still loaded.
    if (c.cacheBlock == CacheBlock::Folder) {
        ASSERT_TRUE(QDir().mkpath(cachePath()));
    }

    const MainWindowControls& w = openWindow(false).controls();

    // The texts are gathered row by row so a mismatch prints the whole list.
    QStringList list1;
    for (int row = 0; row < w.list1->count(); ++row)
        list1.append(w.list1->item(row)->text());
    EXPECT_EQ(list1, c.list1);
    EXPECT_EQ(w.text1->text(), c.text1);
    EXPECT_EQ(w.text7->text(), c.text7);
    EXPECT_EQ(w.text4->text(), c.text4);
    EXPECT_EQ(w.text5->text(), c.text5);
    EXPECT_EQ(w.check3->isChecked(), c.authTicked);
    // Each of the two labels and two credential boxes is hidden exactly when the auth box is not
    // ticked; objectName names the one that failed.
    for (QWidget* credential : {static_cast<QWidget*>(w.label18), static_cast<QWidget*>(w.label19),
                                static_cast<QWidget*>(w.text4), static_cast<QWidget*>(w.text5)})
        EXPECT_EQ(credential->isHidden(), !c.authTicked) << credential->objectName().toStdString();
    EXPECT_EQ(w.text9->text(), c.text9);

    // Asserted first, so the dialog's slots are read only when the case and the window agree it
    // was loaded.
    ASSERT_EQ(window->isLanguageDialogLoaded(), c.dialogSlots.has_value());
    if (c.dialogSlots) {
        LanguageDialog& dialog = window->languageDialog();
        // Loading the dialog for the stored slots must not show it.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.slots(), *c.dialogSlots);
        // A stored -1 empties its box; a slot after an invalid value keeps "None".
        EXPECT_EQ(dialog.boxTexts(), c.dialogTexts);
    }

    // Whatever was stored, the window starts narrow with the transcode lists filled.
    EXPECT_EQ(window->size(), QSize(kNarrowClientWidth, kClientHeight));
    EXPECT_EQ(w.combo1[0]->currentText(), "asf");
    EXPECT_EQ(w.combo2->currentText(), "http");
    // No stored value, however bad, may end the program.
    EXPECT_EQ(endProgramCalls, 0);
    EXPECT_TRUE(w.statusBar1->currentMessage().isEmpty()); // a failed load is silent
}

// Names each instance after its case, as in
// Cases/StartupLoadTest.ControlsShowWhatWasStored/NothingStored.
INSTANTIATE_TEST_SUITE_P(Cases, StartupLoadTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using StartupTest = AppFixture;

// Opening with stored values must leave them as they were, show no alert and create no cache file.
TEST_F(StartupTest, WritesNothingAndShowsNoMessage)
{
    for (const auto& [name, value] : withLanguages("0", "8", "-1", "-1"))
        store(name, value);
    openWindow(false);
    EXPECT_EQ(stored("IP"), "192.168.1.7");
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_FALSE(cacheBytes().has_value());
}

// A cache file longer than a list may be reads its first lines and says how many it left out.
TEST_F(StartupTest, CacheFileLongerThanAListIsCutAndSaysSo)
{
    // kMaxListItems + 3 lines, so exactly three are left over for the status message to count.
    writeCache(QByteArray("name\r\n").repeated(kMaxListItems + 3));
    const MainWindowControls& w = openWindow(false).controls();
    EXPECT_EQ(w.list1->count(), kMaxListItems);
    EXPECT_TRUE(w.statusBar1->currentMessage().contains(QStringLiteral("3 more were left out")))
        << w.statusBar1->currentMessage().toStdString();
}

} // namespace
} // namespace brisklet::test
