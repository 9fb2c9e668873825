// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace brisklet {

// The program's one modal message box: title "Brisklet", OK only, no icon. Shows it and
// returns at once; the box stays until the user closes it. Tests record it instead.
class Alerts {
public:
    virtual ~Alerts() = default;
    virtual void show(const QString& text) = 0;
};

} // namespace brisklet
