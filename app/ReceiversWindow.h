// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "settings/ConnectionSettings.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace brisklet {

class Failure;
class ReceiverStore;

// The window "Receivers": the saved receivers in the order of their names, kept first for the
// keyboard. Return (or a double-click) chooses one; "Add current" saves the main window's
// connection under a new name, then lets the user type the name in place; F2 renames in
// place; Delete deletes after a confirmation; a MAC address, and where its wake-up packets go,
// can be typed for the one selected.
// Escape closes it. What fails is said in the window and reported.
class ReceiversWindow final : public QWidget {
    Q_OBJECT
public:
    // Asks `question`; `yes` runs only when the user agrees. Tests answer for the user.
    using Confirm = std::function<void(QWidget* parent, const QString& question, std::function<void()> yes)>;
    // Shows a question box without waiting for it.
    static Confirm messageBoxConfirm();

    ReceiversWindow(ReceiverStore& store, std::function<ConnectionSettings()> current, Confirm confirm,
                    std::function<void(const Failure&)> report, QWidget* parent = nullptr);

    // Lists the receivers again, selecting `select` (else the row selected before, else the first).
    void reload(const QString& select = {});
    // The name of the receiver selected; empty when none is.
    QString selectedName() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

Q_SIGNALS:
    void chosen(const QString& name);
    // A receiver was added, renamed, deleted or changed.
    void changed();

private:
    void choose();
    void addCurrent();
    void startRename();
    void renamed(QListWidgetItem* item);
    void deleteSelected();
    void showSelected();
    void saveWaking(); // the MAC address, and where the packets go
    void fail(const Failure& failure);
    void say(const QString& line);

    ReceiverStore& store_;
    std::function<ConnectionSettings()> current_;
    Confirm confirm_;
    std::function<void(const Failure&)> report_;
    QListWidget* list_;
    QPushButton* chooseButton_;
    QLineEdit* mac_;
    QLineEdit* wakeAddress_;
    QLineEdit* wakePort_;
    QLabel* message_;
    bool filling_ = false; // the list is being filled: its changes are none of the user's
};

} // namespace brisklet
