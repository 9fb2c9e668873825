// SPDX-License-Identifier: GPL-2.0-or-later
// "Fill Channel List", the bouquet and channel double-clicks, and the list routine they share.
#include "app/MainWindow.h"

#include "receiver/ServiceList.h"

#include <QApplication>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>
#include <utility>

namespace brisklet {

namespace {

// The busy pointer for as long as a list handler works, restored however the handler ends.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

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

// The text of the list's selected item, or an empty text when none is selected (an item that
// merely has the keyboard focus is not selected).
QString selectedText(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// List1 is cleared only once the reply is in, so a failed request leaves it as it was.
void fillChannelList(MainWindow& window)
{
    const BusyPointer busy;
    window.Serv_list = window.receiver().BouquetList();
    window.controls().list1->clear();
    window.PopulateListBox(kBouquetSeparator);
}

// The bouquet list is asked for afresh, so an item restored from the cache file is found by
// its text alone; List2 is cleared only once the channels are in.
void openSelectedBouquet(MainWindow& window)
{
    window.Serv_list = window.receiver().BouquetList();
    const BusyPointer busy;
    const std::optional<QString> reference = FindServiceReference(window.Serv_list, selectedText(window.controls().list1));
    if (!reference)
        return;
    window.Serv_list = window.receiver().ChannelList(*reference);
    window.controls().list2->clear();
    window.PopulateListBox(kChannelSeparator);
}

// The guide follows whether or not a zap was sent: a marker item zaps nowhere.
void zapToSelectedChannel(MainWindow& window)
{
    const BusyPointer busy;
    if (const std::optional<QString> reference = FindServiceReference(window.Serv_list, selectedText(window.controls().list2)))
        window.receiver().Zap(*reference);
    window.EPG();
}

} // namespace

void MainWindow::connectChannelHandlers()
{
    // A bouquet may hold thousands of channels, and measuring every item before the first paint
    // takes a noticeable while: laid out in batches, the first screen shows at once and the
    // window stays responsive while the rest follows.
    controls_.list1->setLayoutMode(QListView::Batched);
    controls_.list2->setLayoutMode(QListView::Batched);
    connect(controls_.command9, &QPushButton::clicked, this, [this] { runHandler([this] { fillChannelList(*this); }); });
    new ListDoubleClick(controls_.list1, [this] { runHandler([this] { openSelectedBouquet(*this); }); });
    new ListDoubleClick(controls_.list2, [this] { runHandler([this] { zapToSelectedChannel(*this); }); });
}

void MainWindow::PopulateListBox(const QString& Text)
{
    QListWidget* list = nullptr;
    switch (ServiceListTargetFor(Text)) {
    case ServiceListTarget::List1:
        list = controls_.list1;
        break;
    case ServiceListTarget::List2:
        list = controls_.list2;
        break;
    case ServiceListTarget::None:
        return;
    }
    const QStringList items = ServiceListItems(Serv_list, Text);
    list->addItems(items);
    reportItemsLeftOut(ServiceListLineCount(Serv_list) - items.size());
}

} // namespace brisklet
