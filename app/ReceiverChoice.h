// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "app/ReceiversWindow.h"
#include "receiver/DeepStandbyWake.h"
#include "settings/ReceiverStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QLabel;

namespace brisklet {

class MacLearner;
class MainWindow;
class Registry;

// Beside the settings store: $XDG_CONFIG_HOME/brisklet/receivers when the registry is the
// user's own one in $XDG_CONFIG_HOME/brisklet/registry (a test's lies in its temporary folder).
QString receiversFolderBeside(const Registry& registry);

// The main window's saved receivers: which one is in use (said on the status bar), choosing
// one into the connection boxes, the Receivers window, and what is learnt about the one in use.
class ReceiverChoice final : public QObject {
    Q_OBJECT
public:
    ReceiverChoice(MainWindow& window, QString folder);

    ReceiverStore& store() { return store_; }
    // The saved receiver in use: the one chosen last while the window's address and port are
    // still its own, else the first saved one with that address and port; none otherwise.
    std::optional<SavedReceiver> inUse();
    // Fills the connection boxes with the receiver's values, as if typed. Throws Failure.
    void choose(const QString& name);
    // Ctrl+1 to Ctrl+9: the receiver at that place (from 1) in the order of names.
    void chooseNumber(int number);
    // Ctrl+P: the Receivers window, opened once and raised again.
    void showWindow();
    ReceiversWindow* window() const { return receiversWindow_; }
    // Says on the status bar which receiver is in use.
    void updateInUse();

    // The wake sequence under way, if any (WakeHandlers.cpp).
    QPointer<DeepStandbyWake> wake;

private:
    MainWindow& mainWindow_;
    ReceiverStore store_;
    QString chosen_;
    QLabel* inUseLabel_;
    MacLearner* learner_;
    QPointer<ReceiversWindow> receiversWindow_;
};

} // namespace brisklet
