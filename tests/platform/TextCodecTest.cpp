// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Drive.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

using namespace brisklet;

TEST(TextCodec, DecodesValidUtf8AsUtf8AndAnythingElseAsLatin1)
{
    // Bytes that form valid UTF-8 are decoded as UTF-8, so the two-byte sequence becomes the
    // single character in the expectation.
    EXPECT_EQ(decodeText(QByteArray("Das Erste \xc3\xa9")), QStringLiteral("Das Erste \u00e9"));
    // The same character as a lone byte is not valid UTF-8, so the whole array is read as Latin-1,
    // one character per byte.
    EXPECT_EQ(decodeText(QByteArray("Das Erste \xe9")), QStringLiteral("Das Erste \u00e9"));
    // Not one byte is replaced, the invalid sequence included.
    EXPECT_EQ(decodeText(QByteArray("\xc3(\x80", 3)), QString::fromLatin1("\xc3(\x80", 3));
    // A zero byte does not end the text; each of the three bytes becomes a character.
    EXPECT_EQ(decodeText(QByteArray("a\0b", 3)).size(), 3);
}

TEST(TextCodec, EncodesLatin1WhenEveryCharacterFitsOtherwiseUtf8)
{
    EXPECT_EQ(encodeText(QStringLiteral("caf\u00e9")), QByteArray("caf\xe9"));
    // One character outside Latin-1 moves the whole string to UTF-8, including the one that would
    // have fit Latin-1.
    EXPECT_EQ(encodeText(QStringLiteral("\u20ac caf\u00e9")), QByteArray("\xe2\x82\xac caf\xc3\xa9"));
}

TEST(TextCodec, Latin1FileRoundTripsByteForByte)
{
    const QByteArray bytes("Sky \xe9\xfc\xff\r\n", 8);
    // Decoding falls back to Latin-1, and encoding picks Latin-1 again because every character
    // fits, so the high bytes and the line ending survive.
    EXPECT_EQ(encodeText(decodeText(bytes)), bytes);
}

TEST(TextCodec, ByteOrderMarkIsKeptAsText)
{
    const QByteArray bytes("\xef\xbb\xbf" "Favourites\r\n");
    EXPECT_EQ(decodeText(bytes), QStringLiteral("\ufeffFavourites\r\n"));
    // The marker character does not fit Latin-1, so encoding picks UTF-8 and writes back the same
    // three leading bytes.
    EXPECT_EQ(encodeText(decodeText(bytes)), bytes);
}

TEST(TextCodec, TextWhoseLatin1BytesLookLikeUtf8ComesBackUnchanged)
{
    // A name that was UTF-8 encoded twice: every character fits Latin-1, but those bytes
    // are valid UTF-8 and would read back as "R\u00fcckblick".
    const QString doubleEncoded = QStringLiteral("R\u00c3\u00bcckblick");
    EXPECT_EQ(decodeText(encodeText(doubleEncoded)), doubleEncoded);
    EXPECT_EQ(encodeText(QStringLiteral("caf\u00e9 Sport")), QByteArray("caf\xe9 Sport"));
}

TEST(Drive, MapsDriveCPathsBelowItsRoot)
{
    Drive drive(QStringLiteral("/tmp/drive"));
    // The drive letter is matched in either case, backslashes become slashes and the rest is
    // placed below the root.
    EXPECT_EQ(drive.localPath(QStringLiteral("c:\\tavrel\\chanlist.txt")), QStringLiteral("/tmp/drive/tavrel/chanlist.txt"));
    EXPECT_EQ(drive.localPath(QStringLiteral("C:\\tavrel")), QStringLiteral("/tmp/drive/tavrel"));
}
