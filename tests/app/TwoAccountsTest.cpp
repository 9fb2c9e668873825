// SPDX-License-Identifier: GPL-2.0-or-later
// Two accounts on one machine: root, and nobody running the real window with the stores the
// program finds from its environment. Nobody's Exit must not change root's settings or player
// command, and nobody can neither read root's password nor plant anything in root's store.
#include "app/MainWindow.h"
#include "app/Services.h"
#include "platform/Drive.h"
#include "platform/Failure.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "settings/ConnectionSettings.h"
#include "stream/PlayerLauncher.h"
#include "tests/support/OtherAccount.h"
#include "tests/support/RecordingAlerts.h"
#include "tests/support/RecordingProcessStarter.h"
#include "tests/support/VirtualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace brisklet;

namespace {

// The variable also works as a switch. When it is set, this binary is the child process running as
// nobody, and its value is the path of root's store that the child probes.
const char* const kOtherStoreVariable = "BRISKLET_TEST_OTHER_ACCOUNTS_STORE";

// It throws on every request. The window gets two of these, so any network use during Exit fails
// the child's test with the requested URL in the message.
class UnusedHttpClient final : public HttpClient {
public:
    QByteArray get(const QString& url, const std::optional<HttpCredentials>&) override
    {
        throw Failure(QStringLiteral("Unexpected request to %1").arg(url));
    }
};

// Everything below a folder: relative path -> (bytes, owner, mode).
struct Entry {
    QByteArray bytes;
    uid_t owner;
    mode_t mode;
    // The defaulted equality compares bytes, owner and mode together. That lets two whole
    // snapshots be compared with a single == on the maps.
    bool operator==(const Entry&) const = default;
};
// It walks every entry below the folder, recursively and including hidden and system ones. Each
// entry is keyed by its path relative to the folder. lstat records a symlink itself rather than
// its target. The mode keeps the permission, setuid, setgid and sticky bits (07777) and drops the
// file-type bits.
std::map<QString, Entry> snapshot(const QString& folder)
{
    std::map<QString, Entry> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        QFile file(path);
        // The S_ISREG test comes first, so open is never tried on a folder or a link. Those, and
        // any regular file that cannot be opened, are recorded with empty bytes.
        const QByteArray bytes = S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // A key looks like "registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP", which is the form the
        // parent later looks up.
        entries[QDir(folder).relativeFilePath(path)] = {bytes, status.st_uid, static_cast<mode_t>(status.st_mode & 07777)};
    }
    return entries;
}

// The second account's part, in a process of its own running as nobody.
void actAsTheSecondAccount(const QString& otherStore)
{
    // The parent set HOME to nobody's home and removed the XDG variables, so the registry and
    // drive folders found here lie below that home.
    const UserFolders folders = UserFolders::fromEnvironment();
    FileRegistry registry(folders.registryFolder(), FileRegistry::presetsRoot());
    Drive drive(folders.driveFolder());
    test::VirtualClock clock;
    test::RecordingProcessStarter processes;
    UnusedHttpClient inet1;
    UnusedHttpClient inet2;
    test::RecordingAlerts alerts;
    int ended = 0;
    {
        // The window lives in an inner scope, so it is destroyed before the registry is checked
        // below. The last Services member counts calls into ended.
        MainWindow window(Services{registry, drive, clock, processes, inet1, inet2, alerts, [&] { ++ended; }});
        window.controls().text1->setText(QStringLiteral("10.9.9.9"));
        window.controls().text5->setText(QStringLiteral("nobodys-pass"));
        QTest::mouseClick(window.controls().command3, Qt::LeftButton);
        // Exactly one call of the ended callback is expected. The status bar's message is printed
        // when it is not.
        EXPECT_EQ(ended, 1) << window.controls().statusBar1->currentMessage().toStdString();
    }
    // The address typed into text1 must now be in nobody's own registry, written through the
    // registry the window was given.
    EXPECT_EQ(registry.read(kSettingsKey + QStringLiteral("IP")), QStringLiteral("10.9.9.9"));

    // Root's registration is not this account's player command.
    EXPECT_THROW(PlayerLauncher(processes, registry).FindPlayerCommand(), Failure);
    // Neither reading root's password nor planting a setting or a player command in root's store.
    FileRegistry other(otherStore);
    // otherStore is root's store path handed over by the parent. Each of these three accesses must
    // fail with Failure rather than succeed quietly.
    EXPECT_THROW(other.read(kSettingsKey + QStringLiteral("pass")), Failure);
    EXPECT_THROW(other.write(kSettingsKey + QStringLiteral("IP"), QStringLiteral("6.6.6.6")), Failure);
    EXPECT_THROW(other.write(PlayerLauncher::playerCommandValue(), QStringLiteral("\"/tmp/planted\" \"%1\"")), Failure);
}

} // namespace

// The same test runs twice. Once as root it sets up the stores and checks the results, and once as
// nobody in a child process it acts.
TEST(TwoAccounts, OneAccountsExitLeavesTheOthersSettingsAndPlayerCommandAlone)
{
    // Child side: act as the second account and stop here, skipping root's set-up and checks.
    if (qEnvironmentVariableIsSet(kOtherStoreVariable)) {
        actAsTheSecondAccount(qEnvironmentVariable(kOtherStoreVariable));
        return;
    }
    // Only root can switch the child to another uid through setpriv.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a second account";

    QTemporaryDir dir;
    // This gives the folder mode 0701. Others may pass through it to reach nobody's home, but may
    // not list it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    // Root's home readable by all, as many homes are: the store's own modes must protect it.
    const QString rootHome = dir.filePath(QStringLiteral("root"));
    const QString nobodyHome = dir.filePath(QStringLiteral("nobody"));
    ASSERT_TRUE(QDir().mkpath(rootHome) && QDir().mkpath(nobodyHome));
    // nobody must own its home, or its program could not create its stores there.
    test::giveToNobody(nobodyHome);
    const QString rootStore = rootHome + QStringLiteral("/.config/brisklet/registry");
    FileRegistry root(rootStore);
    root.write(kSettingsKey + QStringLiteral("IP"), QStringLiteral("192.168.1.20"));
    root.write(kSettingsKey + QStringLiteral("pass"), QStringLiteral("roots-secret"));
    root.write(PlayerLauncher::playerCommandValue(), QStringLiteral("\"/usr/local/lib/brisklet/vlc\" --started-from-file \"%1\""));
    // The snapshot is taken after root's three writes. After the child runs, root's home must
    // match it in content, owner and mode.
    const auto rootBefore = snapshot(rootHome);

    const passwd& nobody = test::nobodyAccount();
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the XDG variables leaves HOME as the only source of the folders, so the child's
    // stores go to nobodyHome/.config/brisklet, which is checked below.
    environment.insert(QStringLiteral("HOME"), nobodyHome);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QLatin1String(variable));
    environment.insert(QLatin1String(kOtherStoreVariable), rootStore);
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(nobodyHome);
    second.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv sets the real and effective uid and gid to nobody's and drops the supplementary
    // groups. It then reruns this binary filtered to this suite, and the environment variable
    // makes it take the child branch.
    second.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=%1").arg(nobody.pw_uid), QStringLiteral("--regid=%1").arg(nobody.pw_gid),
                  QStringLiteral("--clear-groups"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                  QStringLiteral("--gtest_filter=TwoAccounts.*")});
    // The child must finish within 60 s, or the rest of the checks are not made.
    ASSERT_TRUE(second.waitForFinished(60'000));
    const std::string output = second.readAll().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << output;
    // Exit code 0 alone would also come from a run that skipped or matched no test, so the passed
    // line is required as well.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;

    EXPECT_TRUE(snapshot(rootHome) == rootBefore) << "root's home changed";
    const auto nobodys = snapshot(nobodyHome + QStringLiteral("/.config/brisklet"));
    const auto ip = nobodys.find(QStringLiteral("registry/HKEY_LOCAL_MACHINE/SOFTWARE/Tavrel/IP"));
    ASSERT_NE(ip, nobodys.end());
    // The IP value must hold nobody's bytes, be owned by nobody and have mode 0600.
    EXPECT_EQ(ip->second, (Entry{"10.9.9.9", nobody.pw_uid, 0600}));
    // The store folder itself must be 0700, so other accounts cannot list or enter it.
    EXPECT_EQ(nobodys.at(QStringLiteral("registry")).mode, 0700u);
}
