// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QApplication>

namespace brisklet {

// The busy pointer for as long as the object lives, however the action that made it ends.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

} // namespace brisklet
