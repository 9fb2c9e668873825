// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/LanguageCodes.h"
#include "stream/ProgramMap.h"

#include <QLatin1String>
#include <array>

namespace brisklet {

// The audio stream to play, 0 or 1, by the four preference slots (slot 0 most wanted),
// each a LanguageCodeTable index or -1 for none; any other value counts as none.
int ChooseAudioChannel(const ProgramMap& map, const std::array<int, 4>& slots);

// The most tracks of an Enigma2 box that take part in the choice.
inline constexpr qsizetype kMaxAudioTracks = 16;

// Enigma2: the position in the box's list of the track to play. The first slot (most wanted
// first) whose language one of the first kMaxAudioTracks tracks carries picks the first such
// track; a track without a language matches no slot. Without a match, the first track (0).
int ChooseAudioTrack(const QList<AudioStream>& tracks, const std::array<int, 4>& slots);

} // namespace brisklet
