// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/PlayerSession.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <vector>

namespace brisklet {

// One program to start in a child process of ours, by fork and exec.
struct ChildStart {
    QByteArray program;                  // the absolute path it is started by, never searched
    std::vector<QByteArray> arguments;   // its own name first
    std::vector<QByteArray> environment; // "NAME=value"
    int output = -1;                     // its standard output and error; input is /dev/null
    int handed = -1;                     // its descriptor 3, when given
    const PlayerAccount* account = nullptr; // run as this account (we are root); nothing: as we are
    QByteArray folder;                   // to start in; empty: where we are
};

// Starts it and returns its process id once it runs the program. The child gets every signal
// at its default and none blocked, and no descriptor of ours but those named. Throws Failure,
// naming `name`, when the program cannot be started, the account not taken on for good included.
pid_t startChild(const ChildStart& start, const QString& name);

} // namespace brisklet
