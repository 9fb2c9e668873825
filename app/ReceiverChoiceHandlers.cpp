// SPDX-License-Identifier: GPL-2.0-or-later
// The saved receivers in the main window: Ctrl+P opens their list, Ctrl+1 to Ctrl+9 choose one,
// and the status bar names the one in use.
#include "app/MainWindow.h"
#include "app/ReceiverChoice.h"

#include <QLineEdit>
#include <QShortcut>

namespace brisklet {

void MainWindow::connectReceiverChoiceHandlers()
{
    receiverChoice_ = new ReceiverChoice(*this, receiversFolderBeside(services_.registry));
    auto* list = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    list->setObjectName(QStringLiteral("ReceiversShortcut"));
    connect(list, &QShortcut::activated, this, [this] { receiverChoice_->showWindow(); });
    for (int number = 1; number <= 9; ++number) {
        auto* direct = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + number)), this);
        connect(direct, &QShortcut::activated, this,
                [this, number] { runHandler([this, number] { receiverChoice_->chooseNumber(number); }); });
    }
    // Typing another address or port may make another saved receiver the one in use, or none.
    connect(controls_.text1, &QLineEdit::textChanged, receiverChoice_, &ReceiverChoice::updateInUse);
    connect(controls_.text7, &QLineEdit::textChanged, receiverChoice_, &ReceiverChoice::updateInUse);
}

} // namespace brisklet
