// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QLoggingCategory>

// What the program does, for whoever needs to see it: quiet unless switched on, e.g.
// QT_LOGGING_RULES="brisklet.*.debug=true". A line names addresses, paths, setting names and
// counts; never a password or a setting's value.
Q_DECLARE_LOGGING_CATEGORY(receiverLog) // brisklet.receiver: each request, its status, size and time
Q_DECLARE_LOGGING_CATEGORY(followerLog) // brisklet.follower: the stream follower's looks, stops and starts
Q_DECLARE_LOGGING_CATEGORY(storeLog)    // brisklet.store: settings and the bouquet list read and written
