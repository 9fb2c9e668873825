// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

// Enigma1's power orders. The receiver acts on the command itself; its reply page says
// nothing the program uses, so it is dropped.
inline const QString kWakeupPath = QStringLiteral("/cgi-bin/admin?command=wakeup");
inline const QString kStandbyPath = QStringLiteral("/cgi-bin/admin?command=standby");

} // namespace brisklet
