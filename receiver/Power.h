// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

class Receiver;

inline const QString kWakeupPath = QStringLiteral("/cgi-bin/admin?command=wakeup");
inline const QString kStandbyPath = QStringLiteral("/cgi-bin/admin?command=standby");

// The receiver acts on the command itself; its reply page says nothing the program uses,
// so it is dropped. A failed request throws Failure.
void sendWakeup(Receiver& receiver);
void sendStandby(Receiver& receiver);

} // namespace brisklet
