// SPDX-License-Identifier: GPL-2.0-or-later
// "Fill Channel List", the bouquet and channel double-clicks, and the list routine they share.
#include "app/MainWindow.h"

#include "app/BusyPointer.h"
#include "platform/RequestChain.h"
#include "receiver/Model.h"

#include <QApplication>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>
#include <utility>

namespace brisklet {

namespace {

// Runs a handler for every left double-click in a list's item area, empty space below the
// items included (itemDoubleClicked would miss that), and makes that space behave as users of
// such lists expect: a click there keeps the selection instead of clearing it, so a double-click
// there acts on the item that stays highlighted. On an item, the list sees the double-click
// first, because its press part may select the item under the pointer; the handler then reads
// the selection as the user left it. Return or Enter in the list does what a double-click does.
class ListDoubleClick final : public QObject {
public:
    ListDoubleClick(QListWidget* list, std::function<void()> handler)
        : QObject(list), list_(list), handler_(std::move(handler))
    {
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == list_) {
            if (type != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
            handler_();
            return true;
        }
        if (forwarding_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onItem = list_->itemAt(mouse->position().toPoint()) != nullptr;
        const bool doubleClick = type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton;
        if (onItem && !doubleClick)
            return false;
        if (onItem) {
            forwarding_ = true;
            QCoreApplication::sendEvent(watched, event);
            forwarding_ = false;
        }
        event->accept(); // handled here: no parent gets it
        if (doubleClick)
            handler_();
        return true;
    }

private:
    QListWidget* list_;
    std::function<void()> handler_;
    bool forwarding_ = false;
};

// The list's selected item (an item that merely has the keyboard focus is not selected).
const QListWidgetItem* selectedItem(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// The reference an item was listed with; nothing for a marker, or a bouquet restored from the
// cache file, which holds names only.
std::optional<QString> itemReference(const QListWidgetItem* item)
{
    const QVariant reference = item ? item->data(kReferenceRole) : QVariant();
    if (!reference.isValid())
        return std::nullopt;
    return reference.toString();
}

// A bouquet known by its name alone: the one of exactly that name, else the first whose name
// holds it (the search the list always did), so "Sat Plus" never opens "Sat Plus Gold".
std::optional<QString> bouquetNamed(const QList<Bouquet>& bouquets, const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const Bouquet& bouquet : bouquets) {
        if (bouquet.name == name && !bouquet.reference.isNull())
            return bouquet.reference;
    }
    for (const Bouquet& bouquet : bouquets) {
        if (bouquet.name.contains(name) && !bouquet.reference.isNull())
            return bouquet.reference;
    }
    return std::nullopt;
}

// List1 is cleared only once the reply is in, so a failed request leaves it as it was.
std::unique_ptr<HttpRequest> startFillChannelList(MainWindow& window, std::function<void()> over)
{
    return window.receiver().startBouquets([&window, over](const ItemList<Bouquet>& bouquets, std::exception_ptr failure) {
        if (!failure) {
            window.runHandler([&] {
                window.controls().list1->clear();
                window.PopulateListBox(bouquets);
            });
        }
        window.reportThen(over)(failure);
    });
}

// The bouquet list is asked for afresh, as it always was; an item read from a reply opens the
// bouquet it was listed with, one restored from the cache file the bouquet of its name. The
// selection is read once the bouquets are in, as the user left it by then. List2 is cleared
// only once the channels are in.
std::unique_ptr<HttpRequest> startOpenSelectedBouquet(MainWindow& window, std::function<void()> over)
{
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    const Receiver::Done ended = window.reportThen(over);
    steps->follow(window.receiver().startBouquets([&window, steps, ended](const ItemList<Bouquet>& bouquets,
                                                                           std::exception_ptr failure) {
        if (failure)
            return ended(failure);
        const QListWidgetItem* item = selectedItem(window.controls().list1);
        std::optional<QString> reference = itemReference(item);
        if (item && !reference)
            reference = bouquetNamed(bouquets.items, item->text());
        if (!reference)
            return ended(nullptr);
        // Only the channels are waited for under the busy pointer.
        auto busy = std::make_shared<BusyPointer>();
        steps->follow(window.receiver().startChannels(*reference, [&window, ended, busy](const ItemList<Service>& channels,
                                                                                         std::exception_ptr failure) {
            if (!failure) {
                window.runHandler([&] {
                    window.controls().list2->clear();
                    window.PopulateListBox(channels);
                });
            }
            ended(failure);
        }));
    }));
    return chain;
}

} // namespace

// The guide follows whether or not a zap was sent: a marker item zaps nowhere. A running
// stream follower hears of the zap from the session.
std::unique_ptr<HttpRequest> MainWindow::startZapAndGuide(const std::optional<QString>& reference, std::function<void()> over)
{
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    const Receiver::Done ended = reportThen(std::move(over));
    const auto guide = [this, steps, ended] { steps->follow(startEPG(ended)); };
    if (!reference) {
        steps->later(guide);
        return chain;
    }
    steps->follow(session_.startZap(*reference, [guide, ended](std::exception_ptr failure) {
        if (failure)
            return ended(failure);
        guide();
    }));
    return chain;
}

void MainWindow::zapToChannel(const QString& reference)
{
    askReceiver([this, reference](auto over) { return startZapAndGuide(reference, std::move(over)); }, Pointer::Busy);
}

void MainWindow::connectChannelHandlers()
{
    // A bouquet may hold thousands of channels, and measuring every item before the first paint
    // takes a noticeable while: laid out in batches, the first screen shows at once and the
    // window stays responsive while the rest follows.
    controls_.list1->setLayoutMode(QListView::Batched);
    controls_.list2->setLayoutMode(QListView::Batched);
    connect(controls_.command9, &QPushButton::clicked, this, [this] {
        askReceiver([this](auto over) { return startFillChannelList(*this, std::move(over)); }, Pointer::Busy);
    });
    new ListDoubleClick(controls_.list1, [this] {
        askReceiver([this](auto over) { return startOpenSelectedBouquet(*this, std::move(over)); });
    });
    // The channel is the one selected when the action's turn comes, as the user left it.
    new ListDoubleClick(controls_.list2, [this] {
        askReceiver([this](auto over) { return startZapAndGuide(itemReference(selectedItem(controls_.list2)), std::move(over)); },
                    Pointer::Busy);
    });
}

namespace {

QListWidgetItem* listItem(const QString& text, const QString& reference)
{
    auto* item = new QListWidgetItem(text);
    if (!reference.isNull())
        item->setData(kReferenceRole, reference);
    return item;
}

} // namespace

void MainWindow::PopulateListBox(const ItemList<Bouquet>& bouquets)
{
    QListWidget* list = controls_.list1;
    list->setUpdatesEnabled(false);
    for (const Bouquet& bouquet : bouquets.items)
        list->addItem(listItem(bouquet.name, bouquet.reference));
    list->setUpdatesEnabled(true);
    reportItemsLeftOut(bouquets.leftOut);
}

void MainWindow::PopulateListBox(const ItemList<Service>& channels)
{
    QListWidget* list = controls_.list2;
    list->setUpdatesEnabled(false);
    for (const Service& service : channels.items) {
        // A marker is listed between dashes and zaps nowhere.
        if (service.kind == ServiceKind::Marker)
            list->addItem(listItem(QStringLiteral("-- ") + service.name + QStringLiteral(" --"), QString()));
        else
            list->addItem(listItem(service.name, service.reference));
    }
    list->setUpdatesEnabled(true);
    reportItemsLeftOut(channels.leftOut);
}

} // namespace brisklet
