// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "platform/InstalledProgram.h"
#include "platform/ProcessStarter.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

struct ExecCase {
    const char* name;
    QByteArray entry;
    std::optional<QString> command;
};

void PrintTo(const ExecCase& c, std::ostream* out) { *out << c.name; }

class DesktopEntryCommand : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryCommand, IsTheExecLineWithoutFieldCodes)
{
    EXPECT_EQ(desktopEntryCommand(GetParam().entry), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopEntryCommand,
    ::testing::Values(
        ExecCase{"player_as_packaged",
                 "[Desktop Entry]\nName=VLC media player\nTryExec=/usr/bin/vlc\nExec=/usr/bin/vlc --started-from-file %U\n"
                 "[Desktop Action play]\nExec=/usr/bin/vlc --other %U\n",
                 QStringLiteral("/usr/bin/vlc --started-from-file")},
        ExecCase{"every_field_code_goes", "[Desktop Entry]\nExec=vlc %f %F %u %U %i %c %k a\n", QStringLiteral("vlc a")},
        ExecCase{"double_percent_is_a_percent", "[Desktop Entry]\nExec=vlc --rate=100%% x%Uy\n", QStringLiteral("vlc --rate=100% xy")},
        ExecCase{"quoted_arguments_keep_blanks_and_escapes",
                 "[Desktop Entry]\nExec=\"/opt/my player/vlc\" \"a\\\\$b\" \"\"\n",
                 QStringLiteral("\"/opt/my player/vlc\" a$b \"\"")},
        ExecCase{"value_escapes", "[Desktop Entry]\nExec = /usr/bin/vlc\\s--fullscreen\n", QStringLiteral("/usr/bin/vlc --fullscreen")},
        ExecCase{"exec_of_another_group_only", "[Desktop Action play]\nExec=/usr/bin/vlc\n", std::nullopt},
        ExecCase{"no_exec", "[Desktop Entry]\nName=VLC\n", std::nullopt},
        ExecCase{"only_field_codes", "[Desktop Entry]\nExec=%U\n", std::nullopt},
        ExecCase{"argument_with_a_double_quote", "[Desktop Entry]\nExec=vlc \"say \\\"hi\\\"\"\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class InstalledProgramFiles : public ::testing::Test {
protected:
    QString write(const QString& relativePath, const QByteArray& bytes, QFile::Permissions permissions)
    {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(QFile::setPermissions(path, permissions));
        return path;
    }

    static constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;
    static constexpr QFile::Permissions kOpenToAll = kPrivate | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    static constexpr QFile::Permissions kProgram = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther;
    QTemporaryDir dir;
};

} // namespace

TEST_F(InstalledProgramFiles, FirstTrustedDesktopEntryWins)
{
    write(QStringLiteral("open/vlc.desktop"), "[Desktop Entry]\nExec=/tmp/planted %U\n", kOpenToAll);
    write(QStringLiteral("user/vlc.desktop"), "[Desktop Entry]\nExec=/home/me/vlc %U\n", kPrivate);
    write(QStringLiteral("system/vlc.desktop"), "[Desktop Entry]\nExec=/usr/bin/vlc %U\n", kPrivate);
    const QStringList folders{dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("open")),
                              dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("system"))};

    const ProgramSearch search = findDesktopEntryCommand(folders, QStringLiteral("vlc.desktop"));
    EXPECT_EQ(search.command, QStringLiteral("/home/me/vlc"));
    EXPECT_EQ(search.passedOver,
              QStringList{dir.filePath(QStringLiteral("open/vlc.desktop")) + QStringLiteral(": another account may change it")});
}

TEST_F(InstalledProgramFiles, ProgramIsTheFirstTrustedExecutableOnThePath)
{
    write(QStringLiteral("notexec/vlc"), "#!/bin/sh\n", kPrivate);
    write(QStringLiteral("open/vlc"), "#!/bin/sh\n", kProgram | QFile::WriteOther);
    const QString good = write(QStringLiteral("bin/vlc"), "#!/bin/sh\n", kProgram);
    const QStringList folders{dir.filePath(QStringLiteral("notexec")), dir.filePath(QStringLiteral("open")),
                              dir.filePath(QStringLiteral("bin"))};

    const ProgramSearch search = findProgram(folders, QStringLiteral("vlc"));
    EXPECT_EQ(search.command, QLatin1Char('"') + good + QLatin1Char('"'));
    EXPECT_EQ(search.passedOver.size(), 1);
    EXPECT_FALSE(findProgram({dir.filePath(QStringLiteral("notexec"))}, QStringLiteral("vlc")).command);
}

TEST_F(InstalledProgramFiles, ProgramIsNeverTakenFromTheCurrentOrAnOpenFolderNorThroughALinkIntoOne)
{
    // The folder we happen to be in holds a vlc; the PATH names it as "", "." and "here".
    const QString here = dir.filePath(QStringLiteral("here"));
    write(QStringLiteral("here/vlc"), "#!/bin/sh\n", kProgram);
    write(QStringLiteral("here/here/vlc"), "#!/bin/sh\n", kProgram);
    // A folder every account may write, and a safe folder whose vlc is a link into it.
    write(QStringLiteral("open/vlc"), "#!/bin/sh\n", kProgram);
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("open")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("linked"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("open/vlc")), dir.filePath(QStringLiteral("linked/vlc"))));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here));
    const QStringList path{QString(), QStringLiteral("."), QStringLiteral("here"), dir.filePath(QStringLiteral("open")),
                           dir.filePath(QStringLiteral("linked"))};

    try {
        resolveProgram(QStringLiteral("vlc"), path);
        ADD_FAILURE() << "a program was taken from an unsafe place";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(dir.filePath(QStringLiteral("open")) + QStringLiteral(": another account may write to it")))
            << failure.what();
    }
    EXPECT_THROW(resolveProgram(QStringLiteral("./vlc"), path), Failure);
    EXPECT_THROW(resolveProgram(dir.filePath(QStringLiteral("linked/vlc")), path), Failure);
    DetachedProcessStarter starter(std::chrono::seconds(3), path);
    EXPECT_THROW(starter.start(QStringLiteral("vlc")), Failure);

    // A safe folder after them is used, by the program's own absolute path.
    const QString good = write(QStringLiteral("bin/vlc"), "#!/bin/sh\n", kProgram);
    ASSERT_TRUE(QFile::link(good, dir.filePath(QStringLiteral("bin/player"))));
    EXPECT_EQ(resolveProgram(QStringLiteral("vlc"), path + QStringList{dir.filePath(QStringLiteral("bin"))}), good);
    EXPECT_EQ(resolveProgram(QStringLiteral("player"), path + QStringList{dir.filePath(QStringLiteral("bin"))}), good);
    QDir::setCurrent(previous);
}

TEST(UserFolders, FollowTheBaseDirectoryRulesIgnoringRelativeValues)
{
    struct Variable {
        const char* name;
        const char* value;
    };
    const Variable set[] = {{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "relative/config"}, {"XDG_DATA_HOME", "/data/me"},
                            {"XDG_DATA_DIRS", "/opt/share:share:/usr/share"}, {"PATH", "/usr/bin::bin:/bin"}};
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved;
    for (const Variable& v : set) {
        saved.emplace_back(v.name, qEnvironmentVariableIsSet(v.name) ? std::optional(qgetenv(v.name)) : std::nullopt);
        qputenv(v.name, v.value);
    }
    const UserFolders folders = UserFolders::fromEnvironment();
    for (const auto& [name, value] : saved)
        value ? qputenv(name.constData(), *value) : qunsetenv(name.constData());

    EXPECT_EQ(folders.registryFolder(), QStringLiteral("/home/me/.config/brisklet/registry"));
    EXPECT_EQ(folders.driveFolder(), QStringLiteral("/data/me/brisklet/drive_c"));
    EXPECT_EQ(folders.applicationDirs(), (QStringList{QStringLiteral("/data/me/applications"),
                                                     QStringLiteral("/opt/share/applications"),
                                                     QStringLiteral("/usr/share/applications")}));
    EXPECT_EQ(folders.programDirs, (QStringList{QStringLiteral("/usr/bin"), QStringLiteral("/bin")}));
}
