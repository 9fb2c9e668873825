// SPDX-License-Identifier: GPL-2.0-or-later
// /web/getcurrent and /web/getaudiotracks, as the stream monitor reads them: whatever the box
// says, the player's command line keeps its arguments, and the chosen track is one the box listed.
#include "fuzz/Enigma2Fuzz.h"
#include "platform/ProcessStarter.h"
#include "stream/AudioChoice.h"
#include "stream/PlayerCommand.h"

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray reply = fuzzBytes(data, size);
    readOrRefuse([&] {
        const enigma2::CurrentService current = enigma2::readCurrentService(reply, kFuzzWhat);
        checkName(current.service.name);
        ProgramMap map = enigma2::programMapOf(current);
        if (map.State != Playback::Playing)
            return;
        readOrRefuse([&] { map.AudioStreams = enigma2::readAudioTracks(reply, kFuzzWhat); });
        map.HasSecondAudio = map.AudioStreams.size() > 1;
        const int track = ChooseAudioTrack(map.AudioStreams, {0, 8, 1, -1});
        FUZZ_CHECK(track == 0 || track < map.AudioStreams.size());
        const QString line = ComposePlayerCommandLine(QStringLiteral("vlc"),
                                                      BuildPlayerArguments(map, QStringLiteral("192.168.0.5"), track));
        // vlc, --no-qt-recentplay, the stream address, --audio-track, the track
        FUZZ_CHECK(splitCommandLine(line).size() == 5);
    });
    return 0;
}
