// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QComboBox>

namespace brisklet {

// A drop-down box whose text field takes any text, kept exactly as typed: typing selects
// no entry (the selection is cleared, the typed text stays), nothing completes or corrects
// the text, and Enter never adds an entry. Picking an entry from the list selects it.
class EditableComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit EditableComboBox(QWidget* parent = nullptr);

private:
    void clearSelectionKeepingText(const QString& typed);
};

} // namespace brisklet
