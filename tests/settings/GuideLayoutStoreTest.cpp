// SPDX-License-Identifier: GPL-2.0-or-later
// The guide window's size and splitter in the user's store: what is read back, and what a
// damaged or hostile value leaves out.
#include "platform/Registry.h"
#include "settings/ConnectionSettings.h"
#include "settings/GuideLayoutStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// The raw strings stored for size and split, and what reading them must give; nullopt or an empty
// list means the value was left out.
struct StoredCase {
    const char* name;
    const char* size;
    const char* split;
    std::optional<QSize> readSize;
    QList<int> readSplit;
};

// Each case gets a fresh temporary store.
class GuideLayoutStoreTest : public ::testing::TestWithParam<StoredCase> {
protected:
    QTemporaryDir root;
    FileRegistry registry{root.path()};
};

TEST_P(GuideLayoutStoreTest, ReadsWhatIsUsableAndLeavesTheRestOut)
{
    // The values go in as raw strings, bypassing writeGuideLayout, so damaged forms can be stored.
    registry.write(kSettingsKey + QStringLiteral("guideSize"), QString::fromUtf8(GetParam().size));
    registry.write(kSettingsKey + QStringLiteral("guideSplit"), QString::fromUtf8(GetParam().split));
    // readGuideLayout does not throw on these; a bad value simply comes back empty.
    const GuideLayout layout = readGuideLayout(registry);
    EXPECT_EQ(layout.size, GetParam().readSize);
    EXPECT_EQ(layout.split, GetParam().readSplit);
}

// Blanks around numbers are accepted. Letters, zero or negative numbers, numbers beyond any screen
// and the wrong count of parts are all refused, for both size and split.
INSTANTIATE_TEST_SUITE_P(
    Values, GuideLayoutStoreTest,
    ::testing::Values(StoredCase{"AsWritten", "900x640", "380,220", QSize(900, 640), {380, 220}},
                      StoredCase{"BlanksAround", " 900x640", "380, 220 ", QSize(900, 640), {380, 220}},
                      StoredCase{"NotNumbers", "wide x high", "a,b", std::nullopt, {}},
                      StoredCase{"ZeroOrNegative", "0x640", "-5,220", std::nullopt, {}},
                      StoredCase{"BeyondAnyScreen", "99999999x640", "380,99999999999", std::nullopt, {}},
                      StoredCase{"WrongCount", "900x640x1", "1,2,3", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuideLayoutStore, WrittenValuesReadBackAndNothingStoredReadsNothing)
{
    QTemporaryDir root;
    FileRegistry registry{root.path()};
    // With nothing stored, the size reads as nullopt.
    EXPECT_EQ(readGuideLayout(registry).size, std::nullopt);
    // writeGuideLayout stores what readGuideLayout reads back, in the formats the table above
    // accepts.
    writeGuideLayout(registry, {QSize(1024, 700), {400, 250}});
    const GuideLayout read = readGuideLayout(registry);
    EXPECT_EQ(read.size, QSize(1024, 700));
    EXPECT_EQ(read.split, QList<int>({400, 250}));
}

TEST(GuideLayoutStore, AnUnreadableValueIsLeftOut)
{
    QTemporaryDir root;
    FileRegistry registry{root.path()};
    writeGuideLayout(registry, {QSize(1024, 700), {400, 250}});
    // A folder where the value's file belongs cannot be read as a value.
    ASSERT_TRUE(QFile::remove(registry.filePath(kSettingsKey + QStringLiteral("guideSize"))));
    ASSERT_TRUE(QDir().mkpath(registry.filePath(kSettingsKey + QStringLiteral("guideSize"))));
    const GuideLayout read = readGuideLayout(registry);
    // Only the unreadable value is lost; the split is still read, and no exception escapes.
    EXPECT_EQ(read.size, std::nullopt);
    EXPECT_EQ(read.split, QList<int>({400, 250}));
}

} // namespace
