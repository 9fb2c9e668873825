// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/EditableComboBox.h"

#include <QLineEdit>

namespace brisklet {

EditableComboBox::EditableComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The default completer rewrites typed text to an entry's spelling ("h263" becomes "H263").
    setCompleter(nullptr);
    // Qt selects a matching entry when editing ends; a typed text must stay a typed text.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, &EditableComboBox::clearSelectionKeepingText);
}

void EditableComboBox::clearSelectionKeepingText(const QString& typed)
{
    if (currentIndex() == -1)
        return;
    const int cursor = lineEdit()->cursorPosition();
    setCurrentIndex(-1); // also empties the text field
    setEditText(typed);
    lineEdit()->setCursorPosition(cursor);
}

} // namespace brisklet
