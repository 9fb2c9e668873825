#include "platform/Failure.h"
#include "platform/Registry.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void store(const char* name, const QString& value) { registry.write(kSettingsKey + QLatin1String(name), value); }
    QString stored(const char* name) const { return registry.read(kSettingsKey + QLatin1String(name)); }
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

    QTemporaryDir root;
    FileRegistry registry{root.path()};
    SettingsStore settings{registry};
};

} // namespace

TEST_F(SettingsStoreTest, NothingStoredReadsNothing)
{
    const StartupSettings read = settings.readStartup();
    EXPECT_FALSE(read.user || read.password || read.port || read.address || read.authOn || read.languageValues);
}

TEST_F(SettingsStoreTest, ReadingStopsAtTheFirstMissingValueInLoadOrder)
{
    store("user", QStringLiteral("admin"));
    store("pass", QStringLiteral("s3cret"));
    store("IP", QStringLiteral("10.0.0.7")); // "port" missing: "IP" comes after it and is not read
    const StartupSettings read = settings.readStartup();
    EXPECT_EQ(read.user, QStringLiteral("admin"));
    EXPECT_EQ(read.password, QStringLiteral("s3cret"));
    EXPECT_FALSE(read.port);
    EXPECT_FALSE(read.address);
}

TEST_F(SettingsStoreTest, ConnectionValuesOnlyLeaveTheLanguagesUnread)
{
    storeConnection();
    const StartupSettings read = settings.readStartup();
    EXPECT_EQ(read.port, QStringLiteral("8O"));
    EXPECT_EQ(read.address, QStringLiteral(" 10.0.0.7 "));
    EXPECT_EQ(read.authOn, true);
    EXPECT_FALSE(read.languageValues);
}

TEST_F(SettingsStoreTest, AuthThatIsNoNumberStopsBeforeTheLanguages)
{
    storeConnection();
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
    EXPECT_EQ(*read.languageValues, (LanguageValues{"0", "8", "-1", "-1"}));
}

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
    EXPECT_EQ(languageSummary({"English", "German", "", ""}), QStringLiteral("English->German->->"));
    EXPECT_EQ(languageSummary({"None", "None", "None", "None"}), QStringLiteral("None->None->None->None"));
}

TEST_F(SettingsStoreTest, ConnectionIsWrittenAsTypedWithAuthAsZeroOrOne)
{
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
    store("user", QStringLiteral("old-user"));
    store("port", QStringLiteral("old-port"));
    blockValue("pass");
    EXPECT_THROW(settings.writeConnection({QStringLiteral("h"), QStringLiteral("81"), true, QStringLiteral("new-user"), QStringLiteral("pw")}),
                 Failure);
    EXPECT_EQ(stored("IP"), QStringLiteral("h"));
    EXPECT_EQ(stored("auth"), QStringLiteral("1"));
    EXPECT_EQ(stored("user"), QStringLiteral("new-user"));
    EXPECT_EQ(stored("port"), QStringLiteral("old-port"));
}

TEST_F(SettingsStoreTest, LanguageSlotsAreWrittenAsDecimalText)
{
    settings.writeLanguageSlots({0, 8, -1, -1});
    EXPECT_EQ(settings.readLanguageValues(), (LanguageValues{"0", "8", "-1", "-1"}));
}
