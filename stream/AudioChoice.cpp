// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/AudioChoice.h"

#include <algorithm>

namespace brisklet {

int ChooseAudioChannel(const ProgramMap& map, const std::array<int, 4>& slots)
{
    // Only the receiver's codes are upper-cased: the table's are upper case already, and a
    // code in another form or with blanks around it must not match.
    const QString language1 = map.AudioLanguage1.toUpper();
    const QString language2 = map.AudioLanguage2.toUpper();

    int channel = 0;
    for (const int slot : slots) {
        if (slot < 0 || slot >= static_cast<int>(LanguageCodeTable.size()))
            continue;
        const QLatin1String code = LanguageCodeTable[static_cast<std::size_t>(slot)].code;
        if (language1 == code) {
            channel = 0;
            break;
        }
        if (language2 == code) {
            channel = 1;
            break;
        }
    }
    if (map.AudioPid1.isEmpty())
        channel = 0;
    return channel;
}

int ChooseAudioTrack(const QList<AudioStream>& tracks, const std::array<int, 4>& slots)
{
    const qsizetype considered = std::min(tracks.size(), kMaxAudioTracks);
    for (const int slot : slots) {
        if (slot < 0 || slot >= static_cast<int>(LanguageCodeTable.size()))
            continue;
        const QLatin1String code = LanguageCodeTable[static_cast<std::size_t>(slot)].code;
        for (qsizetype i = 0; i < considered; ++i) {
            if (!tracks[i].language.isEmpty() && tracks[i].language == code)
                return static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace brisklet
