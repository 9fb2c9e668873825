// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/ReceiverChoice.h"

#include "app/MainWindow.h"
#include "app/ReceiversWindow.h"
#include "platform/Failure.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "receiver/MacLearner.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

namespace brisklet {

// Returns the folder where the saved receivers are kept.
QString receiversFolderBeside(const Registry& registry)
{
    // For a FileRegistry the folder sits beside its store folder: QFileInfo::path() drops the last
    // part, so a store folder "/tmp/x/registry" gives "/tmp/x/receivers". Any other registry falls
    // back to the folder under the environment's config home.
    if (const auto* files = dynamic_cast<const FileRegistry*>(&registry))
        return QFileInfo(files->storeFolder()).path() + QStringLiteral("/receivers");
    return ReceiverStore::folderIn(UserFolders::fromEnvironment().configHome);
}

// Parented to the window, so Qt deletes it along with the window. The in-use label is added as a
// permanent status-bar widget, which the bar's temporary messages do not cover.
ReceiverChoice::ReceiverChoice(MainWindow& window, QString folder)
    : QObject(&window), mainWindow_(window), store_(std::move(folder)), inUseLabel_(new QLabel(window.controls().statusBar1))
{
    inUseLabel_->setObjectName(QStringLiteral("ReceiverInUse"));
    window.controls().statusBar1->addPermanentWidget(inUseLabel_);
    const auto report = [this](const Failure& failure) { mainWindow_.reportFailure(failure); };
    // The learner gets two callbacks: one that asks which saved receiver is in use (its name and
    // MAC, or none), and one that stores a learnt MAC under that name. It is parented to this
    // object.
    learner_ = new MacLearner(
        window.receiver(),
        {[this]() -> std::optional<MacLearner::InUse> {
             const std::optional<SavedReceiver> saved = inUse();
             if (!saved)
                 return std::nullopt;
             return MacLearner::InUse{saved->name, saved->mac};
         },
         [this](const QString& name, const QString& mac) { store_.saveMac(name, mac); }},
        report, this);
    connect(&window.session(), &ReceiverSession::dialectFound, learner_, &MacLearner::dialectFound);
    // After a MAC is learnt, the Receivers window is reloaded only when that receiver is the one
    // selected there, so its MAC box shows the new value.
    connect(learner_, &MacLearner::learnt, this, [this](const QString& name) {
        if (receiversWindow_ && receiversWindow_->selectedName() == name)
            receiversWindow_->reload();
    });
}

std::optional<SavedReceiver> ReceiverChoice::inUse()
{
    const MainWindowControls& controls = mainWindow_.controls();
    const QString address = controls.text1->text();
    const QString port = controls.text7->text();
    const auto isInUse = [&](const SavedReceiver& saved) {
        return saved.connection.address == address && saved.connection.port == port;
    };
    QStringList names;
    try {
        names = store_.names();
    } catch (const Failure&) {
        // No receiver in use, rather than a failure, because this runs on each edit of the address
        // or port box.
        return std::nullopt; // reported when the user opens the list
    }
    // The last choice wins while it still matches. If two receivers share an address and port, the
    // one the user chose is shown, not the first. The contains check skips a chosen name that has
    // since been renamed or deleted.
    if (!chosen_.isEmpty() && names.contains(chosen_)) {
        try {
            if (SavedReceiver saved = store_.load(chosen_); isInUse(saved))
                return saved;
        } catch (const Failure&) {
        }
    }
    // Otherwise the first match in the order of names.
    for (const QString& name : names) {
        try {
            if (SavedReceiver saved = store_.load(name); isInUse(saved))
                return saved;
        } catch (const Failure&) {
            // One receiver that cannot be read is no reason to miss the next.
        }
    }
    return std::nullopt;
}

void ReceiverChoice::choose(const QString& name)
{
    // Loading comes first, so a Failure leaves chosen_ and the boxes unchanged.
    const SavedReceiver saved = store_.load(name);
    const MainWindowControls& controls = mainWindow_.controls();
    // chosen_ is set before the boxes change, so any updateInUse that their edits set off already
    // prefers this receiver. The last call names it in any case.
    chosen_ = name;
    controls.text1->setText(saved.connection.address);
    controls.text7->setText(saved.connection.port);
    controls.check3->setChecked(saved.connection.authTicked); // shows or hides the credential boxes
    controls.text4->setText(saved.connection.user);
    controls.text5->setText(saved.connection.password);
    updateInUse();
}

void ReceiverChoice::chooseNumber(int number)
{
    const QStringList names = store_.names();
    // Numbers count from 1. Ctrl+3 with two receivers saved throws "There is no receiver 3: 2 are
    // saved (Ctrl+P)". With none saved, the message points to Ctrl+P instead.
    if (number < 1 || number > names.size())
        throw Failure(names.isEmpty()
                          ? QStringLiteral("No receiver is saved yet: Ctrl+P opens the list of receivers")
                          : QStringLiteral("There is no receiver %1: %2 are saved (Ctrl+P)").arg(number).arg(names.size()));
    choose(names.at(number - 1));
}

void ReceiverChoice::showWindow()
{
    // receiversWindow_ is a QPointer, and the window deletes itself on close. After a close the
    // pointer is null and a new window is built; otherwise the existing one is reloaded to pick up
    // changes made elsewhere.
    if (!receiversWindow_) {
        // The lambda reads the five connection boxes at the moment "Add current" is pressed, not
        // when the window opens.
        receiversWindow_ = new ReceiversWindow(
            store_, [this] { return ConnectionSettings{mainWindow_.controls().text1->text(), mainWindow_.controls().text7->text(),
                                                       mainWindow_.controls().check3->isChecked(),
                                                       mainWindow_.controls().text4->text(), mainWindow_.controls().text5->text()}; },
            ReceiversWindow::messageBoxConfirm(), [this](const Failure& failure) { mainWindow_.reportFailure(failure); },
            &mainWindow_);
        receiversWindow_->setAttribute(Qt::WA_DeleteOnClose);
        connect(receiversWindow_, &ReceiversWindow::chosen, this, [this](const QString& name) {
            mainWindow_.runHandler([this, &name] { choose(name); });
            if (receiversWindow_)
                receiversWindow_->close();
        });
        // An add, rename, delete or wake change can change which receiver is in use.
        connect(receiversWindow_, &ReceiversWindow::changed, this, &ReceiverChoice::updateInUse);
    } else {
        receiversWindow_->reload();
    }
    // show, raise and activateWindow together bring a window that is already open to the front
    // with the keyboard focus.
    receiversWindow_->show();
    receiversWindow_->raise();
    receiversWindow_->activateWindow();
}

void ReceiverChoice::updateInUse()
{
    const std::optional<SavedReceiver> saved = inUse();
    inUseLabel_->setText(saved ? QStringLiteral("Receiver: %1").arg(saved->name) : QString());
}

} // namespace brisklet
