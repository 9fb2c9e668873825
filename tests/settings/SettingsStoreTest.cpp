// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "platform/Registry.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// store and stored write and read raw text under kSettingsKey plus the value's name, bypassing
// SettingsStore, so tests can set up and inspect exactly what lies on disk.
class SettingsStoreTest : public ::testing::Test {
protected:
    void store(const char* name, const QString& value) { registry.write(kSettingsKey + QLatin1String(name), value); }
    QString stored(const char* name) const { return registry.read(kSettingsKey + QLatin1String(name)); }
    // The port "8O" uses a letter O and the address has blanks around it. Both show that
    // readStartup returns stored text unchanged and does not check it.
    void storeConnection()
    {
        store("user", QStringLiteral("admin"));
        store("pass", QStringLiteral("s3cret"));
        store("port", QStringLiteral("8O"));
        store("IP", QStringLiteral(" 10.0.0.7 "));
        store("auth", QStringLiteral("1"));
    }
    // A folder standing where a value's file must be makes its write fail, root or not.
    void blockValue(const char* name) { QDir().mkpath(registry.filePath(kSettingsKey + QLatin1String(name))); }

    // Declaration order is construction order: registry needs root's path, and settings is built
    // on registry.
    QTemporaryDir root;
    FileRegistry registry{root.path()};
    SettingsStore settings{registry};
};

} // namespace

TEST_F(SettingsStoreTest, NothingStoredReadsNothing)
{
    const StartupSettings read = settings.readStartup();
    // With nothing stored, every optional in StartupSettings stays empty, the language values
    // included.
    EXPECT_FALSE(read.user || read.password || read.port || read.address || read.authOn || read.languageValues);
}

TEST_F(SettingsStoreTest, ReadingStopsAtTheFirstMissingValueInLoadOrder)
{
    // The order readStartup reads values in. The first one missing ends the read.
    const char* const loadOrder[] = {"user", "pass", "port", "IP", "auth"};
    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE(loadOrder[missing]);
        storeConnection();
        // Example: with missing = 2, the port file is removed, so user and pass are read while
        // port, IP and auth stay empty. The languages are never reached.
        QFile::remove(registry.filePath(kSettingsKey + QLatin1String(loadOrder[missing])));

        const StartupSettings read = settings.readStartup();
        const bool readBeforeTheGap[] = {read.user.has_value(), read.password.has_value(), read.port.has_value(),
                                         read.address.has_value(), read.authOn.has_value()};
        for (int value = 0; value < 5; ++value)
            EXPECT_EQ(readBeforeTheGap[value], value < missing) << loadOrder[value];
        EXPECT_FALSE(read.languageValues);
    }
}

TEST_F(SettingsStoreTest, ConnectionValuesOnlyLeaveTheLanguagesUnread)
{
    storeConnection();
    const StartupSettings read = settings.readStartup();
    EXPECT_EQ(read.port, QStringLiteral("8O"));
    EXPECT_EQ(read.address, QStringLiteral(" 10.0.0.7 "));
    EXPECT_EQ(read.authOn, true);
    // All five connection values but no language slots: the connection is read in full and
    // languageValues stays empty.
    EXPECT_FALSE(read.languageValues);
}

TEST_F(SettingsStoreTest, AuthThatIsNoNumberStopsBeforeTheLanguages)
{
    storeConnection();
    // auth as a word rather than a number: reading stops there, so the language slots written
    // below are not read even though they exist.
    store("auth", QStringLiteral("yes"));
    settings.writeLanguageSlots({0, 8, -1, -1});
    const StartupSettings read = settings.readStartup();
    EXPECT_EQ(read.address, QStringLiteral(" 10.0.0.7 "));
    EXPECT_FALSE(read.authOn);
    EXPECT_FALSE(read.languageValues);
}

TEST_F(SettingsStoreTest, EverythingStoredIsReadWithTheLanguageValuesUnconverted)
{
    storeConnection();
    settings.writeLanguageSlots({0, 8, -1, -1});
    const StartupSettings read = settings.readStartup();
    ASSERT_TRUE(read.languageValues);
    // The slots come back as their decimal text, not as numbers. Converting them is left to
    // languageRowsUpToFirstInvalid.
    EXPECT_EQ(*read.languageValues, (LanguageValues{"0", "8", "-1", "-1"}));
}

// The text is parsed as a number and compared with 1: "01" and " 1.0 " give true, "0" and "2" give
// false. Empty text or text that is no number gives nullopt.
TEST(AuthFlag, ComparesAsANumberWithOne)
{
    EXPECT_EQ(authFlagFromText(QStringLiteral("1")), true);
    EXPECT_EQ(authFlagFromText(QStringLiteral("01")), true);
    EXPECT_EQ(authFlagFromText(QStringLiteral(" 1.0 ")), true);
    EXPECT_EQ(authFlagFromText(QStringLiteral("0")), false);
    EXPECT_EQ(authFlagFromText(QStringLiteral("2")), false);
    EXPECT_EQ(authFlagFromText(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(authFlagFromText(QString()), std::nullopt);
    // Words a number parser may take, but no number the stored flag could be.
    EXPECT_EQ(authFlagFromText(QStringLiteral("nan")), std::nullopt);
    EXPECT_EQ(authFlagFromText(QStringLiteral("inf")), std::nullopt);
    EXPECT_EQ(authFlagFromText(QStringLiteral("-inf")), std::nullopt);
}

// Rows are taken up to the first value that is no row. In {0,1,9,2}, 9 stops it and gives {0,1}.
// In {3,-2,...}, -2 stops it, while -1 is accepted in the first list.
TEST(LanguageRows, ValidPrefixStopsAtTheFirstValueThatIsNoRow)
{
    EXPECT_EQ(languageRowsUpToFirstInvalid({"0", "8", "-1", "-1"}), (std::vector<int>{0, 8, -1, -1}));
    EXPECT_EQ(languageRowsUpToFirstInvalid({"0", "1", "9", "2"}), (std::vector<int>{0, 1}));
    EXPECT_EQ(languageRowsUpToFirstInvalid({"3", "-2", "2", "2"}), (std::vector<int>{3}));
    EXPECT_EQ(languageRowsUpToFirstInvalid({"German", "0", "0", "0"}), (std::vector<int>{}));
    EXPECT_EQ(languageRowsUpToFirstInvalid({"nan", "inf", "0", "0"}), (std::vector<int>{}));
}

TEST(LanguageSummary, JoinsTheFourBoxTexts)
{
    // Empty box texts still get their separator, so four texts always give three "->".
    EXPECT_EQ(languageSummary({"English", "German", "", ""}), QStringLiteral("English->German->->"));
    EXPECT_EQ(languageSummary({"None", "None", "None", "None"}), QStringLiteral("None->None->None->None"));
}

TEST_F(SettingsStoreTest, ConnectionIsWrittenAsTypedWithAuthAsZeroOrOne)
{
    // Argument order is address, port, auth, user, password. Blanks, a non-numeric port and ':',
    // '@', '/' in the user are stored as given.
    settings.writeConnection({QStringLiteral(" host "), QStringLiteral("80a"), false, QStringLiteral("u:@/"), QStringLiteral("p w")});
    EXPECT_EQ(stored("IP"), QStringLiteral(" host "));
    EXPECT_EQ(stored("auth"), QStringLiteral("0"));
    EXPECT_EQ(stored("user"), QStringLiteral("u:@/"));
    EXPECT_EQ(stored("pass"), QStringLiteral("p w"));
    EXPECT_EQ(stored("port"), QStringLiteral("80a"));
    settings.writeConnection({QString(), QString(), true, QString(), QString()});
    EXPECT_EQ(stored("auth"), QStringLiteral("1"));
}

TEST_F(SettingsStoreTest, RefusedWriteStopsTheConnectionWritesThere)
{
    // The order writeConnection writes in. A refused write stops the values after it.
    const char* const writeOrder[] = {"IP", "auth", "user", "pass", "port"};
    const ConnectionSettings typed{QStringLiteral("new-ip"), QStringLiteral("new-port"), true,
                                   QStringLiteral("new-user"), QStringLiteral("new-pass")};
    // Lines up with writeOrder. auth is written as "1" because typed has auth ticked.
    const QString newValues[] = {typed.address, QStringLiteral("1"), typed.user, typed.password, typed.port};
    for (int refused = 0; refused < 5; ++refused) {
        SCOPED_TRACE(writeOrder[refused]);
        for (const char* name : writeOrder)
            store(name, QStringLiteral("old"));
        // A blocking folder cannot be created over an existing file, so that value's file is
        // removed first.
        QFile::remove(registry.filePath(kSettingsKey + QLatin1String(writeOrder[refused])));
        blockValue(writeOrder[refused]);

        EXPECT_THROW(settings.writeConnection(typed), Failure);
        for (int value = 0; value < 5; ++value) {
            if (value == refused)
                continue;
            // Example: with refused = 2 (user), IP and auth already hold the new values while pass
            // and port are still "old".
            EXPECT_EQ(stored(writeOrder[value]), value < refused ? newValues[value] : QStringLiteral("old"))
                << writeOrder[value];
        }
        // Removes the blocking folder so the next round can store "old" at that name again.
        QDir(registry.filePath(kSettingsKey + QLatin1String(writeOrder[refused]))).removeRecursively();
    }
}

TEST_F(SettingsStoreTest, LanguageSlotsAreWrittenAsDecimalText)
{
    settings.writeLanguageSlots({0, 8, -1, -1});
    // {0, 8, -1, -1} is stored as the texts "0", "8", "-1", "-1", and readLanguageValues returns
    // them unparsed.
    EXPECT_EQ(settings.readLanguageValues(), (LanguageValues{"0", "8", "-1", "-1"}));
}

TEST_F(SettingsStoreTest, ValueOverOneMebibyteWritesNoSettingAndNamesIt)
{
    const ConnectionSettings before{QStringLiteral("10.0.0.1"), QStringLiteral("80"), true, QStringLiteral("root"),
                                    QStringLiteral("old")};
    settings.writeConnection(before);
    ConnectionSettings huge = before;
    huge.address = QStringLiteral("10.0.0.2");
    huge.password = QString(1024 * 1024 + 1, QLatin1Char('p')); // written after IP, auth and user
    // The Failure must name the value ("setting pass"). IP keeps its earlier value although it
    // comes before pass in write order. So an oversized value is refused before anything is
    // written, unlike the folder-blocked write above, where earlier values stay written.
    try {
        settings.writeConnection(huge);
        ADD_FAILURE() << "a value the next start cannot read was saved";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("setting pass"))) << failure.what();
    }
    EXPECT_EQ(stored("IP"), QStringLiteral("10.0.0.1")) << "a value before the large one was written";
    EXPECT_EQ(stored("pass"), QStringLiteral("old"));
    // So the next start still reads every value.
    EXPECT_TRUE(settings.readStartup().port.has_value());
}
