// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/ReceiversWindow.h"

#include "platform/Failure.h"
#include "platform/MacAddress.h"
#include "settings/ReceiverStore.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace brisklet {

namespace {

// The item's text changes while the user edits it in place, but this role keeps the name the
// receiver is stored under. renamed needs that name as the rename's source.
constexpr int kStoredNameRole = Qt::UserRole; // the name the receiver is stored under

QPushButton* button(const QString& objectName, const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(objectName);
    made->setToolTip(toolTip);
    // Auto-default is off, so no button becomes the one that Return presses. Return is handled by
    // the list (choose) and by the wake boxes (saveWaking).
    made->setAutoDefault(false);
    return made;
}

// A name no receiver has yet, after what the main window is connected to.
QString freeNameFor(const QString& address, const QStringList& taken)
{
    QString base = address.trimmed().left(56);
    if (receiverNameProblem(base))
        base = QStringLiteral("Receiver");
    QString name = base;
    for (int number = 2; taken.contains(name, Qt::CaseInsensitive); ++number)
        name = base + QLatin1Char(' ') + QString::number(number);
    return name;
}

} // namespace

ReceiversWindow::Confirm ReceiversWindow::messageBoxConfirm()
{
    return [](QWidget* parent, const QString& question, std::function<void()> yes) {
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Brisklet"), question,
                                    QMessageBox::Yes | QMessageBox::No, parent);
        // No is the default, so pressing Return declines.
        box->setDefaultButton(QMessageBox::No);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The connection's context is parent, so yes is not run once the parent is gone.
        QObject::connect(box, &QMessageBox::finished, parent, [yes](int answer) {
            if (answer == QMessageBox::Yes)
                yes();
        });
        box->open(); // window-modal, and nothing waits for it
    };
}

// Only a reference to the store is held, so the store must outlive the window.
ReceiversWindow::ReceiversWindow(ReceiverStore& store, std::function<ConnectionSettings()> current, Confirm confirm,
                                 std::function<void(const Failure&)> report, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), current_(std::move(current)), confirm_(std::move(confirm)),
      report_(std::move(report)), list_(new QListWidget(this)), mac_(new QLineEdit(this)),
      wakeAddress_(new QLineEdit(this)), wakePort_(new QLineEdit(this)), message_(new QLabel(this))
{
    setObjectName(QStringLiteral("Receivers"));
    setWindowTitle(QStringLiteral("Receivers"));

    list_->setObjectName(QStringLiteral("ReceiverList"));
    // Editing starts only from the edit key or editItem. A double-click activates the item, which
    // chooses it.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed); // F2, as in any file manager
    list_->setSelectionMode(QAbstractItemView::SingleSelection);

    chooseButton_ = button(QStringLiteral("Choose"), QStringLiteral("&Choose"),
                           QStringLiteral("Use this receiver in the main window (Return)"), this);
    QPushButton* add = button(QStringLiteral("AddCurrent"), QStringLiteral("&Add current"),
                              QStringLiteral("Save the main window's address, port and credentials as a receiver"), this);
    QPushButton* rename = button(QStringLiteral("Rename"), QStringLiteral("&Rename"), QStringLiteral("Rename (F2)"), this);
    QPushButton* remove = button(QStringLiteral("Delete"), QStringLiteral("&Delete"), QStringLiteral("Delete (Delete)"), this);
    QPushButton* close = button(QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("Close (Esc)"), this);

    mac_->setObjectName(QStringLiteral("MacAddress"));
    mac_->setPlaceholderText(QStringLiteral("learnt from the receiver, or typed: 00:1A:2B:3C:4D:5E"));
    wakeAddress_->setObjectName(QStringLiteral("WakeAddress"));
    wakeAddress_->setPlaceholderText(QStringLiteral("the broadcast address of its network"));
    wakePort_->setObjectName(QStringLiteral("WakePort"));
    wakePort_->setPlaceholderText(QStringLiteral("9"));
    QPushButton* saveWaking = button(QStringLiteral("SaveWaking"), QStringLiteral("&Save"),
                                     QStringLiteral("Keep how this receiver is woken from deep standby (Return)"), this);
    message_->setObjectName(QStringLiteral("Message"));
    message_->setWordWrap(true);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* each : {chooseButton_, add, rename, remove})
        buttons->addWidget(each);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(buttons);
    auto* macRow = new QHBoxLayout;
    macRow->addWidget(mac_, 1);
    macRow->addWidget(saveWaking);
    auto* wakeRow = new QHBoxLayout;
    wakeRow->addWidget(wakeAddress_, 1);
    auto* portLabel = new QLabel(QStringLiteral("&port"), this);
    portLabel->setBuddy(wakePort_);
    wakeRow->addWidget(portLabel);
    wakeRow->addWidget(wakePort_);
    wakePort_->setMaximumWidth(70);
    auto* form = new QFormLayout;
    auto* macLabel = new QLabel(QStringLiteral("&MAC address:"), this);
    macLabel->setBuddy(mac_);
    form->addRow(macLabel, macRow);
    auto* wakeLabel = new QLabel(QStringLiteral("&Wake-up packets to:"), this);
    wakeLabel->setBuddy(wakeAddress_);
    form->addRow(wakeLabel, wakeRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(form);
    layout->addWidget(message_);

    connect(list_, &QListWidget::itemActivated, this, &ReceiversWindow::choose); // Return, double-click
    connect(chooseButton_, &QPushButton::clicked, this, &ReceiversWindow::choose);
    connect(add, &QPushButton::clicked, this, &ReceiversWindow::addCurrent);
    connect(rename, &QPushButton::clicked, this, &ReceiversWindow::startRename);
    connect(remove, &QPushButton::clicked, this, &ReceiversWindow::deleteSelected);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // itemChanged fires on every change to an item, including those made by reload and renamed
    // themselves. filling_ keeps those from counting as a rename.
    connect(list_, &QListWidget::itemChanged, this, &ReceiversWindow::renamed);
    connect(list_, &QListWidget::currentRowChanged, this, &ReceiversWindow::showSelected);
    connect(saveWaking, &QPushButton::clicked, this, &ReceiversWindow::saveWaking);
    // Return in any of the three wake boxes saves all three.
    for (QLineEdit* field : {mac_, wakeAddress_, wakePort_})
        connect(field, &QLineEdit::returnPressed, this, &ReceiversWindow::saveWaking);
    // On the list only, so that an editor open in it keeps its own Delete and Escape.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &ReceiversWindow::deleteSelected);

    setTabOrder(list_, chooseButton_);
    resize(460, 300);
    // The list starts with the first receiver selected, and its wake boxes are filled.
    reload();
    list_->setFocus();
}

void ReceiversWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    list_->setFocus(); // keyboard first: arrows and Return work at once
}

void ReceiversWindow::keyPressEvent(QKeyEvent* event)
{
    // What reaches the window: an editor open in the list keeps its Escape for itself.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReceiversWindow::reload(const QString& select)
{
    // When no name is given, the stored name of the current row is kept. If reading the names
    // fails, the failure is said and the list ends up empty.
    const QString keep = select.isEmpty() ? selectedName() : select;
    QStringList names;
    try {
        names = store_.names();
    } catch (const Failure& failure) {
        fail(failure);
    }
    // Clearing and filling the list emit itemChanged and currentRowChanged once per step. filling_
    // mutes them, and showSelected runs once at the end.
    filling_ = true;
    list_->clear();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, list_);
        item->setData(kStoredNameRole, name);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    const qsizetype row = names.indexOf(keep);
    // The row is the kept name's row, else the first row, else -1 for an empty list. Deleting "b"
    // from {a, b, c} reloads with "b" kept, which is gone, so "a" is selected.
    list_->setCurrentRow(row >= 0 ? static_cast<int>(row) : (names.isEmpty() ? -1 : 0));
    filling_ = false;
    showSelected();
}

QString ReceiversWindow::selectedName() const
{
    const QListWidgetItem* item = list_->currentItem();
    // Uses the stored name rather than the text, so a half-typed name is never chosen or deleted.
    return item ? item->data(kStoredNameRole).toString() : QString();
}

void ReceiversWindow::choose()
{
    const QString name = selectedName();
    if (!name.isEmpty())
        Q_EMIT chosen(name);
}

void ReceiversWindow::addCurrent()
{
    try {
        SavedReceiver receiver;
        // Any Failure from reading the names or adding stops here, and the list is not touched.
        receiver.connection = current_();
        receiver.name = freeNameFor(receiver.connection.address, store_.names());
        store_.add(receiver);
        say(QStringLiteral("Saved as %1: type another name, or press Return to keep it").arg(receiver.name));
        reload(receiver.name);
        Q_EMIT changed();
        // Editing opens at once on the new name. Pressing Return with it unchanged keeps it,
        // because renamed returns when the text equals the stored name.
        startRename();
    } catch (const Failure& failure) {
        fail(failure);
    }
}

void ReceiversWindow::startRename()
{
    if (QListWidgetItem* item = list_->currentItem()) {
        list_->setFocus();
        list_->editItem(item);
    }
}

void ReceiversWindow::renamed(QListWidgetItem* item)
{
    // Also skips the setData and setText calls below, which emit itemChanged again.
    if (filling_)
        return;
    const QString from = item->data(kStoredNameRole).toString();
    const QString to = item->text();
    // An edit that ends with the same text stores nothing.
    if (to == from)
        return;
    QString shown = from; // the stored name again, unless the rename is done
    try {
        store_.rename(from, to);
        say(QStringLiteral("Renamed %1 to %2").arg(from, to));
        shown = to;
        filling_ = true;
        item->setData(kStoredNameRole, to); // what the item stands for from now on
        filling_ = false;
        Q_EMIT changed();
    } catch (const Failure& failure) {
        fail(failure);
        filling_ = true;
        // On failure the item shows the stored name again.
        item->setText(from);
        filling_ = false;
    }
    // From the event loop: the list's editor is still handing its text over.
    QTimer::singleShot(0, this, [this, shown] { reload(shown); });
}

void ReceiversWindow::deleteSelected()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // The name is captured by value: the selection can change while the question is open.
    confirm_(this, QStringLiteral("Delete the receiver %1?").arg(name), [this, name] {
        try {
            store_.remove(name);
            say(QStringLiteral("Deleted %1").arg(name));
            reload();
            Q_EMIT changed();
        } catch (const Failure& failure) {
            fail(failure);
        }
    });
}

void ReceiversWindow::showSelected()
{
    if (filling_)
        return;
    const QString name = selectedName();
    // With nothing selected the boxes are emptied and disabled. If loading fails they stay empty
    // but enabled.
    for (QLineEdit* field : {mac_, wakeAddress_, wakePort_}) {
        field->setEnabled(!name.isEmpty());
        field->clear();
    }
    if (name.isEmpty())
        return;
    try {
        const SavedReceiver receiver = store_.load(name);
        mac_->setText(receiver.mac);
        wakeAddress_->setText(receiver.wakeAddress);
        // No stored port leaves the box empty, which shows the placeholder 9.
        wakePort_->setText(receiver.wakePort ? QString::number(*receiver.wakePort) : QString());
    } catch (const Failure& failure) {
        fail(failure);
    }
}

void ReceiversWindow::saveWaking()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // Everything is checked before the store is touched. An empty MAC box is allowed and clears
    // the MAC.
    const QString typed = mac_->text().trimmed();
    const std::optional<MacAddress> mac = parseMacAddress(typed);
    if (!typed.isEmpty() && !mac) {
        say(QStringLiteral("\"%1\" is no MAC address: six pairs of hex digits separated by \":\" or \"-\", "
                           "e.g. 00:1A:2B:3C:4D:5E")
                .arg(typed));
        return;
    }
    const QString portText = wakePort_->text().trimmed();
    bool number = false;
    const uint port = portText.toUInt(&number);
    // Empty means no port. "0", "70000" and "x" are refused; "1" and "65535" pass. toUInt reports
    // non-numbers through number.
    if (!portText.isEmpty() && (!number || port == 0 || port > 65535)) {
        say(QStringLiteral("\"%1\" is no port: a number from 1 to 65535, or nothing for 9").arg(portText));
        return;
    }
    try {
        // Loaded afresh, and only the three wake fields are replaced. The connection settings stay
        // as stored.
        SavedReceiver receiver = store_.load(name);
        receiver.mac = mac ? macAddressText(*mac) : QString();
        receiver.wakeAddress = wakeAddress_->text().trimmed();
        receiver.wakePort = portText.isEmpty() ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(port));
        store_.replace(receiver);
        // The MAC box is rewritten in the form that macAddressText gives.
        mac_->setText(receiver.mac);
        say(receiver.mac.isEmpty() ? QStringLiteral("%1 has no MAC address now: it cannot be woken from deep standby").arg(name)
                                   : QStringLiteral("Saved how to wake %1").arg(name));
        Q_EMIT changed();
    } catch (const Failure& failure) {
        fail(failure);
    }
}

void ReceiversWindow::fail(const Failure& failure)
{
    // Each failure is shown in the window's message line and also passed on to report_.
    say(failure.message());
    report_(failure);
}

void ReceiversWindow::say(const QString& line)
{
    message_->setText(line);
}

} // namespace brisklet
