// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/Alerts.h"

class QWidget;

namespace brisklet {

// The real message box: title "Brisklet", the text, an OK button, no icon; modal, and shown
// without waiting for the user.
class MessageBoxAlerts final : public Alerts {
public:
    void show(const QString& text) override;
};

} // namespace brisklet
