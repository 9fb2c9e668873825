// SPDX-License-Identifier: GPL-2.0-or-later
// Ctrl+G and the "Guide" entry of the lists' context menus: the guide window for the bouquet
// chosen in List1, or else for the bouquet whose channels List2 shows.
#include "app/GuideWindow.h"
#include "app/MainWindow.h"

#include "platform/Failure.h"

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QShortcut>

namespace brisklet {

namespace {

const QString kChooseBouquet = QStringLiteral("Choose a bouquet first");

std::optional<GuideBouquet> bouquetOf(const QListWidgetItem* item)
{
    if (!item)
        return std::nullopt;
    // A bouquet restored from the cache file holds no reference: it is found by its name.
    const QVariant reference = item->data(kReferenceRole);
    return GuideBouquet{item->text(), reference.isValid() ? reference.toString() : QString()};
}

// Keeps the one guide window and knows which bouquet List2 shows: the one selected in List1
// when List2 was filled.
class GuideOpener final : public QObject {
public:
    GuideOpener(MainWindow& window, Clock& clock, Registry& store) : QObject(&window), window_(window), clock_(clock), store_(store)
    {
        QListWidget* list1 = window.controls().list1;
        QListWidget* list2 = window.controls().list2;
        connect(list2->model(), &QAbstractItemModel::rowsInserted, this, [this, list1](const QModelIndex&, int first) {
            if (first == 0) {
                const QList<QListWidgetItem*> selected = list1->selectedItems();
                shownBouquet_ = bouquetOf(selected.isEmpty() ? nullptr : selected.first());
            }
        });
        connect(list2->model(), &QAbstractItemModel::modelReset, this, [this] { shownBouquet_.reset(); });
        connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), &window), &QShortcut::activated, this, [this] { open(); });
        for (QListWidget* list : {list1, list2}) {
            list->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(list, &QWidget::customContextMenuRequested, this, [this, list, list1](const QPoint& at) {
                const QListWidgetItem* item = list->itemAt(at);
                if (!item)
                    return;
                // What the item stands for is read now: the lists may change while the menu is up.
                const std::optional<GuideBouquet> bouquet = list == list1 ? bouquetOf(item) : shownBouquet_;
                const QString channel = list == list1 ? QString() : item->data(kReferenceRole).toString();
                // Popped up, not run: the event loop goes on meanwhile.
                auto* menu = new QMenu(list);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                connect(menu->addAction(QStringLiteral("Guide")), &QAction::triggered, this,
                        [this, bouquet, channel] { openFor(bouquet, channel); });
                menu->popup(list->viewport()->mapToGlobal(at));
            });
        }
    }

    // The bouquet selected in List1, else the one List2 shows.
    void open()
    {
        const QList<QListWidgetItem*> selected = window_.controls().list1->selectedItems();
        openFor(selected.isEmpty() ? shownBouquet_ : bouquetOf(selected.first()), QString());
    }

private:
    void openFor(std::optional<GuideBouquet> bouquet, QString channel)
    {
        // Only Enigma2 receivers have a guide for a whole bouquet: ask which one this is first.
        dialectRequest_ = window_.receiver().startDialect(
            [this, bouquet, channel](std::optional<Dialect> dialect, std::exception_ptr failure) {
                if (failure) {
                    try {
                        std::rethrow_exception(failure);
                    } catch (const Failure& failed) {
                        window_.reportFailure(failed);
                    }
                    return;
                }
                if (*dialect != Dialect::Enigma2)
                    return window_.showStatusLine(kNoBouquetGuide);
                if (!bouquet)
                    return window_.showStatusLine(kChooseBouquet);
                show(*bouquet, channel);
            });
    }

    void show(const GuideBouquet& bouquet, const QString& channel)
    {
        if (!guide_) {
            guide_ = new GuideWindow(window_.session(), clock_, store_,
                                     [this](const Failure& failure) { window_.reportFailure(failure); }, &window_);
            connect(guide_, &GuideWindow::zapRequested, &window_, &MainWindow::zapToChannel);
        }
        guide_->showBouquet(bouquet, channel);
        guide_->show();
        guide_->raise();
        guide_->activateWindow();
    }

    MainWindow& window_;
    Clock& clock_;
    Registry& store_;
    std::optional<GuideBouquet> shownBouquet_;
    QPointer<GuideWindow> guide_;
    std::unique_ptr<HttpRequest> dialectRequest_;
};

} // namespace

void MainWindow::connectGuideHandlers()
{
    new GuideOpener(*this, services_.clock, services_.registry);
}

} // namespace brisklet
