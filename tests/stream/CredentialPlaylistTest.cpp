// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "stream/CredentialPlaylist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brisklet;

namespace {

QByteArray contentOf(int fd)
{
    QByteArray bytes(4096, '\0');
    const ssize_t got = ::pread(fd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    bytes.truncate(got > 0 ? got : 0);
    return bytes;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(CredentialPlaylist, PlaylistHasNoNameOnlyTheNextStartGetsItAndAnOldOneByNameIsRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("playlist"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QFile leftOver(folder + QStringLiteral("/stream.m3u")); // as earlier versions left it
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.write("#EXTM3U\nhttp://u:old@box:8001/x\n");
    leftOver.close();

    CredentialPlaylist playlist(folder);
    EXPECT_TRUE(entriesOf(folder).isEmpty()) << entriesOf(folder).join(u' ').toStdString();

    playlist.write(QStringLiteral("http://u:p%40ss@box:8001/1:0:1:A:1:1:C00000:0:0:0:"));
    EXPECT_EQ(playlist.write(QStringLiteral("http://u:p%40ss@box:8001/1:0:1:B:1:1:C00000:0:0:0:")), QStringLiteral("fd://3"));
    EXPECT_TRUE(entriesOf(folder).isEmpty()) << entriesOf(folder).join(u' ').toStdString();

    const Descriptor file = playlist.takeFile();
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(contentOf(file.get()), QByteArray("#EXTM3U\nhttp://u:p%40ss@box:8001/1:0:1:B:1:1:C00000:0:0:0:\n"));
    EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 0) << "the player reads it from its start";
    struct stat info {};
    ASSERT_EQ(::fstat(file.get(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_nlink, 0u) << "the playlist has a name in some folder";
    EXPECT_FALSE(playlist.takeFile().valid()) << "a playlist handed to one start went to the next too";
}

TEST(CredentialPlaylist, RefusesAFolderThatIsALinkOrAnotherAccountsAndTightensAnOpenOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    try {
        CredentialPlaylist(linked).write(QStringLiteral("http://u:secret@box:8001/x"));
        ADD_FAILURE() << "a linked folder was used";
    } catch (const Failure& failure) {
        EXPECT_FALSE(failure.message().contains(QLatin1String("secret"))) << failure.what();
    }

    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    CredentialPlaylist(open).write(QStringLiteral("http://box:8001/x"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(open).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0022, 0u);
}
