// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "stream/CredentialPlaylist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace brisklet;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

} // namespace

TEST(CredentialPlaylist, WritesThePlaylistOnlyThePlayerMayReadAndReplacesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("playlist"));
    CredentialPlaylist playlist(folder);

    const QString path = playlist.write(QStringLiteral("http://u:p%40ss@box:8001/1:0:1:A:1:1:C00000:0:0:0:"));
    playlist.write(QStringLiteral("http://u:p%40ss@box:8001/1:0:1:B:1:1:C00000:0:0:0:"));

    EXPECT_EQ(path, folder + QStringLiteral("/stream.m3u"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("#EXTM3U\nhttp://u:p%40ss@box:8001/1:0:1:B:1:1:C00000:0:0:0:\n"));
    // As root the player's group may read (the wrapper runs the player as nobody:nogroup).
    EXPECT_EQ(modeOf(path), geteuid() == 0 ? 0640u : 0600u);
    EXPECT_EQ(modeOf(folder), geteuid() == 0 ? 0750u : 0700u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("stream.m3u")});
}

TEST(CredentialPlaylist, RefusesAFolderThatIsALinkAndTightensAnOpenOne)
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
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    CredentialPlaylist(open).write(QStringLiteral("http://box:8001/x"));
    EXPECT_EQ(modeOf(open) & 0007, 0u);
}
