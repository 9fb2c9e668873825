// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Model.h"
#include "receiver/ProgramMapReader.h"

#include <QString>

namespace brisklet {

class ReceiverClient;

// The receiver's getPMT reply as text, fetched through Inet1. Throws Failure.
QString FetchProgramMap(ReceiverClient& client);

} // namespace brisklet
