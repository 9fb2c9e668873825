// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Model.h"

#include <QString>

namespace brisklet {

// The Enigma1 reader of getPMT replies: reduces one to its ProgramMap by the markers and fixed
// offsets of the reply's shape (stream/ProgramMapReply.h). Pure; never reads outside the reply.
ProgramMap ParseProgramMap(const QString& reply);

} // namespace brisklet
