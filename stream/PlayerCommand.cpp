// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/PlayerCommand.h"

#include <QUrl>

namespace brisklet {

QString BuildTranscodeChain(const TranscodeOptions& options)
{
    // The encapsulation is read for "mux" after the output method, whatever its place in the panel.
    return QStringLiteral("--sout=#transcode{vcodec=") + options.videoCodec
        + QStringLiteral(",vb=") + options.videoBitrate
        + QStringLiteral(",scale=") + options.scale
        + QStringLiteral(",acodec=") + options.audioCodec
        + QStringLiteral(",ab=") + options.audioBitrate
        + QStringLiteral(",channels=") + options.channels
        + QStringLiteral("}:duplicate{dst=std{access=") + options.outputMethod
        + QStringLiteral(",mux=") + options.encapsulation
        + QStringLiteral(",url=") + options.destinationAddress + QLatin1Char(':') + options.destinationPort
        + QStringLiteral("}}");
}

QString BuildPlayerArguments(const ProgramMap& map, const QString& address, int audioChannel)
{
    return BuildStreamUrl(map, address) + AudioTrackOption(map, audioChannel);
}

QString BuildStreamUrl(const ProgramMap& map, const QString& address, const QString& user, const QString& password)
{
    if (!map.StreamUrl.isEmpty()) {
        // The box's text goes onto the command line: blanks, quotes and control characters
        // would split or join arguments there, so they are escaped; the address stays the same.
        return QString::fromLatin1(QUrl::toPercentEncoding(map.StreamUrl, ":/?#[]@!$&'()*+,;=%~"));
    }
    if (!map.ServiceReference.isEmpty()) {
        // Blanks and the like in a reference would split the command line; ':' and '/' may stay.
        const QString reference = QString::fromLatin1(QUrl::toPercentEncoding(map.ServiceReference, ":/"));
        QString userInfo;
        if (!user.isEmpty() || !password.isEmpty())
            userInfo = QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char(':')
                + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QLatin1Char('@');
        return QStringLiteral("http://") + userInfo + address + QStringLiteral(":8001/") + reference;
    }
    const QString stream = QStringLiteral("http://") + address + QStringLiteral(":31339/0,") + map.PmtPid
        + QLatin1Char(',') + map.VideoPid + QLatin1Char(',') + map.AudioPid1;
    if (!map.HasSecondAudio)
        return stream + QLatin1Char(',') + map.PcrPid;
    return stream + QLatin1Char(',') + map.AudioPid2 + QLatin1Char(',') + map.PcrPid;
}

QString AudioTrackOption(const ProgramMap& map, int audioChannel)
{
    // The player names the audio choice "--audio-track" (counted from 0); it rejects the
    // older "--audio-channel" and exits without playing.
    return QStringLiteral(" --audio-track ") + QString::number(map.HasSecondAudio ? audioChannel : 0);
}

QString ComposePlayerCommandLine(const QString& command, const QString& arguments)
{
    // The player would otherwise keep the address in its list of recent media, in a file that
    // other accounts may read: with the password, when the stream needs one.
    return command + QStringLiteral(" --no-qt-recentplay ") + arguments;
}

} // namespace brisklet
