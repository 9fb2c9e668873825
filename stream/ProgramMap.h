// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Model.h"
#include "receiver/ProgramMapReader.h"

#include <QString>

namespace brisklet {

class Receiver;
class ReceiverClient;

// The receiver's getPMT reply as text, fetched through Inet1. Throws Failure.
QString FetchProgramMap(ReceiverClient& client);

// The program map of the receiver's current service in either dialect. Throws Failure.
ProgramMap FetchCurrentProgramMap(Receiver& receiver);

} // namespace brisklet
