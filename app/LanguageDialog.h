// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QPushButton;

namespace brisklet {

class Failure;
class Registry;

// The nine rows of every language box, in row order (row 0 English ... row 8 German).
const std::array<QString, 9>& languageNames();

// The dialog "Lang": four boxes ranking the preferred audio languages. Creating it is
// loading it: the boxes are filled and the stored slots read. Save, Exit and the close box
// unload it (hide it and delete it later); an unloaded dialog is never used again.
// A window of its own, without an owner; one instance is kept by the main window.
class LanguageDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = 4;
    using SummaryWriter = std::function<void(const QString& summary)>;
    using FailureReporter = std::function<void(const Failure& failure)>;

    LanguageDialog(Registry& registry, SummaryWriter showSummary, FailureReporter reportFailure);

    // The selected row of Combo1(slot): 0 to 8, or -1 when none is selected (typed text too).
    int slot(int index) const;
    std::array<int, kSlots> slots() const;
    // Selects a row; -1 clears the selection and the box's text.
    void setSlot(int index, int row);
    // The boxes' texts as shown, typed text and "None" included.
    std::array<QString, kSlots> boxTexts() const;

    bool isUnloaded() const { return unloaded_; }

    // Save: writes the four slots, shows their summary, unloads. A refused write is
    // reported and ends the Save there; the dialog stays open.
    void save();
    // Exit: unloads without writing.
    void exitWithoutSaving();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applyStoredSlots();
    void unload();

    Registry& registry_;
    SummaryWriter showSummary_;
    FailureReporter reportFailure_;
    QPushButton* saveButton_;
    QPushButton* exitButton_;
    std::array<QComboBox*, kSlots> boxes_{};
    bool unloaded_ = false;
};

} // namespace brisklet
