// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/LogCategories.h"

// Warnings and worse show by default; the debug lines only when the rules ask for them.
Q_LOGGING_CATEGORY(receiverLog, "brisklet.receiver", QtWarningMsg)
Q_LOGGING_CATEGORY(followerLog, "brisklet.follower", QtWarningMsg)
Q_LOGGING_CATEGORY(storeLog, "brisklet.store", QtWarningMsg)
