// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Drive.h"
#include "platform/Failure.h"
#include "settings/BouquetCache.h"
#include "platform/StoreFile.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// Raw file bytes and the items parseBouquetCache must give for them.
struct ParseCase {
    const char* name;
    QByteArray file;
    QStringList items;
};

class ParseBouquetCache : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseBouquetCache, SplitsLinesAtCrOrCrLf)
{
    // Only the items are compared; the load's completeness flag is not checked here.
    EXPECT_EQ(parseBouquetCache(GetParam().file).items, GetParam().items);
}

// A QString, so "A" + kLf + "B" yields a QString item holding a line feed.
const QString kLf = QStringLiteral("\n");

// CR ends an item and CRLF counts as one terminator, while a lone LF stays inside the item.
// "A\r\r\n" gives "A" (ended by the lone CR) followed by an empty item (ended by the CRLF). Bytes
// that are not valid UTF-8 read as Latin-1 ("Caf\xe9" gives Café), and valid UTF-8 is decoded as
// UTF-8.
INSTANTIATE_TEST_SUITE_P(Cases, ParseBouquetCache,
    ::testing::Values(
        ParseCase{"zero_bytes", "", {}},
        ParseCase{"two_lines_crlf", "Favourites\r\nSport\r\n", {"Favourites", "Sport"}},
        ParseCase{"last_line_without_terminator", "Favourites\r\nSport", {"Favourites", "Sport"}},
        ParseCase{"lone_cr_ends_a_line", "A\rB\r", {"A", "B"}},
        ParseCase{"lone_lf_stays_in_the_item", "A\nB\r\n", {"A" + kLf + "B"}},
        ParseCase{"empty_line_is_an_empty_item", "A\r\n\r\nB\r\n", {"A", "", "B"}},
        ParseCase{"item_ending_in_cr_reads_back_with_an_extra_empty_item", "A\r\r\n", {"A", ""}},
        ParseCase{"duplicates_kept", "A\r\nA\r\n", {"A", "A"}},
        ParseCase{"latin1_bytes", "Caf\xe9\r\n", {QStringLiteral("Caf\u00e9")}},
        ParseCase{"utf8_bytes", "\xe2\x82\xac 1\r\n", {QStringLiteral("\u20ac 1")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets a fresh temporary folder as the drive root, with the cache file at
// <root>/tavrel/chanlist.txt. The members must stay in this order, since `drive` reads root.path()
// and `cache` takes `drive` while they are being built.
class BouquetCacheFiles : public ::testing::Test {
protected:
    QString cachePath() const { return root.path() + QStringLiteral("/tavrel/chanlist.txt"); }
    // Writes raw bytes past the cache, creating the tavrel folder first. The ASSERT inside returns
    // only from this helper.
    void writeCache(const QByteArray& bytes)
    {
        QDir().mkpath(root.path() + QStringLiteral("/tavrel"));
        QFile file(cachePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives "<missing>" when the file cannot be opened, so a missing file is told apart from an
    // empty one.
    QByteArray readCache() const
    {
        QFile file(cachePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir root;
    Drive drive{root.path()};
    BouquetCache cache{drive};
};

} // namespace

TEST_F(BouquetCacheFiles, MissingFileIsAnEmptyCompleteList)
{
    // With nothing on disk, the load is an empty list that is still complete.
    const BouquetCacheLoad load = cache.load();
    EXPECT_TRUE(load.items.isEmpty());
    EXPECT_TRUE(load.complete);
}

TEST_F(BouquetCacheFiles, UnreadableFileIsIncomplete)
{
    // A link to a file whose reading fails even for root (the process's own memory from
    // address 0): refused unread, and a list that cannot be read either way.
    QDir().mkpath(root.path() + QStringLiteral("/tavrel"));
    // Points the cache path at /proc/self/mem through a symbolic link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), cachePath()));
    EXPECT_FALSE(cache.load().complete);
}

TEST_F(BouquetCacheFiles, FolderWhereTheFileShouldBeIsNoFile)
{
    // Makes chanlist.txt itself a folder.
    QDir().mkpath(cachePath());
    const BouquetCacheLoad load = cache.load();
    EXPECT_TRUE(load.items.isEmpty());
    // A folder at the file's place loads like a missing file: empty but complete.
    EXPECT_TRUE(load.complete);
}

TEST_F(BouquetCacheFiles, FileWhereTheFolderShouldBeHoldsNoList)
{
    // A plain file named tavrel stands where the folder belongs.
    QFile blocker(root.path() + QStringLiteral("/tavrel"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const BouquetCacheLoad load = cache.load();
    EXPECT_TRUE(load.items.isEmpty());
    EXPECT_TRUE(load.complete);
}

TEST_F(BouquetCacheFiles, SaveWritesOneCrLfLinePerItemAndCreatesTheFolder)
{
    // The empty QString becomes an empty line, and "&" is written as it is.
    cache.save({QStringLiteral("Favourites"), QString(), QStringLiteral("Sport & Music")});
    EXPECT_EQ(readCache(), QByteArray("Favourites\r\n\r\nSport & Music\r\n"));
}

// A full list of long names would make a file the next start refuses, and with it the
// stored settings; the save keeps the leading names that fit instead.
TEST_F(BouquetCacheFiles, SaveKeepsTheFileReadableAtTheNextStart)
{
    // kMaxListItems names such as "Bouquet 000042 with a long name", padded to six digits; each is
    // 31 characters, or 33 bytes with its CRLF.
    QStringList items;
    for (qsizetype i = 0; i < kMaxListItems; ++i)
        items.append(QStringLiteral("Bouquet %1 with a long name").arg(i, 6, 10, QLatin1Char('0')));

    // save returns how many trailing items it dropped to stay within kStoreFileLimit.
    const qsizetype leftOut = cache.save(items);

    const QByteArray file = readCache();
    EXPECT_LE(file.size(), kStoreFileLimit);
    const BouquetCacheLoad load = cache.load();
    EXPECT_TRUE(load.complete);
    ASSERT_GT(load.items.size(), 0);
    // The kept items plus the dropped ones account for the whole list, and the kept ones are its
    // leading items in order.
    EXPECT_EQ(load.items.size() + leftOut, kMaxListItems);
    EXPECT_EQ(load.items, items.first(load.items.size()));
    // One more item would not have fitted.
    EXPECT_GT(formatBouquetCache(items.first(load.items.size() + 1)).size(), kStoreFileLimit);
    // A short list is saved whole, so nothing is dropped.
    EXPECT_EQ(cache.save(items.first(3)), 0);
}

TEST_F(BouquetCacheFiles, EmptyListGivesZeroBytes)
{
    writeCache("Old\r\n");
    // Saving an empty list leaves a zero-byte file rather than no file; readCache would give
    // "<missing>" for no file.
    cache.save({});
    EXPECT_EQ(readCache(), QByteArray());
}

TEST_F(BouquetCacheFiles, ReadAndSaveKeepTheFileByteForByte)
{
    // Latin-1 bytes, 0xff, a lone LF, an empty line and a duplicate must all survive one load and
    // save unchanged.
    const QByteArray original("Favourites\r\nCaf\xe9 \xff\r\nA\nB\r\n\r\nDup\r\nDup\r\n");
    writeCache(original);
    cache.save(cache.load().items);
    EXPECT_EQ(readCache(), original);

    const QByteArray utf8("\xe2\x82\xac Euro\r\nCaf\xc3\xa9\r\n");
    writeCache(utf8);
    cache.save(cache.load().items);
    EXPECT_EQ(readCache(), utf8);

    // The UTF-8 byte order mark must survive a load and save as well.
    const QByteArray withByteOrderMark("\xef\xbb\xbf" "Favourites\r\nSport\r\n");
    writeCache(withByteOrderMark);
    cache.save(cache.load().items);
    EXPECT_EQ(readCache(), withByteOrderMark);
}

TEST_F(BouquetCacheFiles, SavedNamesReadBackUnchanged)
{
    // "R\u00c3\u00bcckblick" is a name encoded twice; its Latin-1 bytes are valid UTF-8.
    const QStringList items{QStringLiteral("R\u00c3\u00bcckblick"), QStringLiteral("Sport"),
                            QStringLiteral("Caf\u00e9"), QStringLiteral("\u20ac")};
    // Saves and loads the first two names, the middle two and all four, so a double-encoded name
    // is checked both alone with ASCII and beside other non-ASCII names.
    for (const QStringList& list : {items.mid(0, 2), items.mid(1, 2), items}) {
        cache.save(list);
        EXPECT_EQ(cache.load().items, list);
    }
}

TEST_F(BouquetCacheFiles, ItemEndingInCrIsWrittenAsTextPlusCrLf)
{
    // An item ending in CR does not survive a round trip: it is written as "A\r\r\n" and reads
    // back as two items.
    cache.save({QStringLiteral("A\r")});
    EXPECT_EQ(readCache(), QByteArray("A\r\r\n"));
    EXPECT_EQ(cache.load().items, (QStringList{QStringLiteral("A"), QString()}));
}

TEST_F(BouquetCacheFiles, SaveFailingMidwayLeavesThePreviousFileWhole)
{
    const QByteArray previous("Favourites\r\nSport\r\n");
    writeCache(previous);
    bool failed = false;
    {
        // The size limit holds only inside this block, so readCache below runs without it.
        test::FileSizeLimit limit(8);
        try {
            // The list is longer than the 8-byte limit, so the write fails partway.
            cache.save({QStringLiteral("A much longer list than eight bytes"), QStringLiteral("Second")});
        } catch (const Failure&) {
            failed = true;
        }
    }

    // The failure surfaces as a thrown Failure.
    EXPECT_TRUE(failed);
    EXPECT_EQ(readCache(), previous);
    // Only chanlist.txt remains in the folder, so no partly written file from the failed save is
    // left behind.
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/tavrel")).entryList(QDir::Files), QStringList{QStringLiteral("chanlist.txt")});
}

TEST_F(BouquetCacheFiles, FileWhereTheFolderMustBeFailsTheSave)
{
    // A plain file named tavrel blocks the folder that save needs to create.
    QFile blocker(root.path() + QStringLiteral("/tavrel"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        cache.save({QStringLiteral("X")});
        FAIL() << "save should fail";
    } catch (const Failure& failure) {
        // The message names the blocking path and says why it cannot serve as a folder.
        EXPECT_TRUE(failure.message().contains(root.path() + QStringLiteral("/tavrel: it is a file, not a folder"))) << failure.what();
    }
}
