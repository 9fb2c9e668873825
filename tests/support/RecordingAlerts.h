// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Alerts.h"

#include <QStringList>

namespace brisklet::test {

// Records the message boxes the program would have shown.
class RecordingAlerts final : public Alerts {
public:
    void show(const QString& text) override { shown.append(text); }
    QStringList shown;
};

} // namespace brisklet::test
