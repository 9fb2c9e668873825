// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

// The key every stored value of the program lives under.
inline const QString kSettingsKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrel\\");

// The receiver connection as the window's controls hold it, texts exactly as typed.
struct ConnectionSettings {
    QString address;  // Text1
    QString port;     // Text7
    bool authTicked = false; // Check3
    QString user;     // Text4
    QString password; // Text5
};

} // namespace brisklet
