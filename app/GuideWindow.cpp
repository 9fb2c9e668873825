// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/GuideWindow.h"

#include "app/GuideTableModel.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "receiver/ReceiverSession.h"
#include "settings/GuideLayoutStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace brisklet {

namespace {

// Length of the schedule window: askSchedule asks for events from now to 86400 seconds later.
constexpr qint64 kScheduleSeconds = 24 * 3600;
constexpr qint64 kLaggingRefreshSeconds = 60;
constexpr qint64 kLongestRefreshSeconds = 3600;
// Each schedule or hit item keeps its position in scheduleEvents_ or hitEvents_ under this role,
// in column 0, which is how currentListEvent maps an item back to its event.
constexpr int kEventIndexRole = Qt::UserRole;
// The progress bars move on by themselves, the events' ends aside.
constexpr int kRepaintMs = 30'000;
// Used when the store holds no size; restoreLayout still caps it to the screen.
const QSize kDefaultSize(920, 640);

// The running event's progress as the desktop style draws a progress bar.
class ProgressDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base paint comes first so the row's background and selection show; a cell whose model
    // gives no progress value keeps only that.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant progress = index.data(GuideTableModel::kProgressRole);
        if (!progress.isValid())
            return;
        QStyleOptionProgressBar bar;
        // A 3-pixel inset on every side keeps the bar off the cell borders and the neighbouring
        // rows.
        bar.rect = option.rect.adjusted(3, 3, -3, -3);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = progress.toInt();
        // Selection and focus state come from the cell, so a selected row's bar is drawn as
        // selected.
        bar.state = option.state | QStyle::State_Horizontal;
        bar.palette = option.palette;
        bar.textVisible = false;
        // Without a widget the application's style draws the bar.
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }
};

// Abbreviated weekday of the Unix time in local time, in the user's locale, such as "Mon" for an
// English locale.
QString dayOf(qint64 seconds)
{
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds).date(), QStringLiteral("ddd"));
}

// A flat, single-selection list; uniform row heights spare Qt measuring each item.
QTreeWidget* eventList(const QString& objectName, const QStringList& headers)
{
    auto* list = new QTreeWidget;
    list->setObjectName(objectName);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(true);
    return list;
}

// Rows with room above and below the text, as the channel table has, so accents stay clear.
QTreeWidgetItem* eventItem(const QTreeWidget* list, const QStringList& texts, int index)
{
    auto* item = new QTreeWidgetItem(texts);
    // The index is stored on column 0 only, and currentListEvent reads it from there.
    item->setData(0, kEventIndexRole, index);
    // Width 0 leaves the width to the header; the height is the font's plus 6 pixels.
    item->setSizeHint(0, QSize(0, list->fontMetrics().height() + 6));
    return item;
}

} // namespace

// Without a start both the day and eventTimeSpan are empty, leaving only the title before the
// comma.
QString timerAddedLine(const Event& event)
{
    return QStringLiteral("Timer added: %1, %2 %3").arg(event.title, event.start ? dayOf(*event.start) : QString(),
                                                         eventTimeSpan(event));
}

// model_ is declared after clock_, so clock_ is bound before the model's clock lambda exists; the
// lambda reads clock_ each time progress is drawn.
GuideWindow::GuideWindow(ReceiverSession& session, Clock& clock, Registry& store,
                         std::function<void(const Failure&)> reportFailure, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), clock_(clock), store_(store),
      reportFailure_(std::move(reportFailure)), queries_(session.receiver()),
      model_(new GuideTableModel([this] { return clock_.now(); }, this))
{
    setObjectName(QStringLiteral("Guide"));
    // Closing deletes the window; closeEvent stores its layout before that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window, whether or not the guide is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // buildLayout must run first: connectKeys needs searchField_ and restoreLayout needs
    // splitter_.
    buildLayout();
    connectKeys();
    restoreLayout();
    auto* repaint = new QTimer(this);
    // The model reads the clock only when a cell is drawn, so repainting the table's viewport
    // every 30 seconds is what moves the bars on between replies.
    connect(repaint, &QTimer::timeout, table_->viewport(), qOverload<>(&QWidget::update));
    repaint->start(kRepaintMs);
}

GuideWindow::~GuideWindow() = default;

void GuideWindow::buildLayout()
{
    // The ampersand makes Alt+S a mnemonic; the buddy sends focus to the field.
    auto* searchLabel = new QLabel(QStringLiteral("&Search:"));
    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("GuideSearch"));
    searchField_->setPlaceholderText(QStringLiteral("Title to find in the whole guide (Ctrl+F)"));
    searchField_->setClearButtonEnabled(true);
    searchLabel->setBuddy(searchField_);
    // Lets eventFilter turn Escape in the field into a return to the schedule.
    searchField_->installEventFilter(this);

    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("GuideTable"));
    table_->setModel(model_);
    // Parented to the table so it is deleted with it.
    table_->setItemDelegateForColumn(GuideTableModel::ProgressColumn, new ProgressDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of stepping between cells, following the tab order set below.
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->verticalHeader()->hide();
    // Rows of one height need no measuring, which keeps a bouquet of hundreds quick to show.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    QHeaderView* header = table_->horizontalHeader();
    // Widths in multiples of the digit width follow the font; with a 7-pixel digit the channel
    // column is 154 pixels wide.
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    header->resizeSection(GuideTableModel::ChannelColumn, digit * 22);
    header->resizeSection(GuideTableModel::NowTimeColumn, digit * 13);
    header->resizeSection(GuideTableModel::NowTitleColumn, digit * 26);
    header->resizeSection(GuideTableModel::ProgressColumn, digit * 10);
    header->resizeSection(GuideTableModel::NextTimeColumn, digit * 8);
    header->setStretchLastSection(true);
    // eventFilter takes Return and Enter in the table to zap.
    table_->installEventFilter(this);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Section rows are markers with no channel to zap to.
        if (!model_->isSection(index.row()))
            zapToSelected();
    });
    // While the hits are on show, moving in the table leaves them alone; backToSchedule asks the
    // schedule once the search is left.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (lists_->currentWidget() != hits_)
            askSchedule();
    });

    schedule_ = eventList(QStringLiteral("GuideSchedule"), {QStringLiteral("Day"), QStringLiteral("Time"), QStringLiteral("Title")});
    hits_ = eventList(QStringLiteral("GuideSearchHits"),
                      {QStringLiteral("Channel"), QStringLiteral("Day"), QStringLiteral("Time"), QStringLiteral("Title")});
    // Either list shows the description of whichever item becomes current.
    for (QTreeWidget* list : {schedule_, hits_})
        connect(list, &QTreeWidget::currentItemChanged, this, [this] { showDescription(); });
    // Page 0 is the schedule and page 1 the hits; currentWidget is how the rest of the window
    // tells which mode it is in.
    lists_ = new QStackedWidget;
    lists_->addWidget(schedule_);
    lists_->addWidget(hits_);

    description_ = new QPlainTextEdit;
    description_->setObjectName(QStringLiteral("GuideDescription"));
    description_->setReadOnly(true);
    description_->setTabChangesFocus(true);

    auto* lower = new QSplitter(Qt::Horizontal);
    lower->addWidget(lists_);
    lower->addWidget(description_);
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 2);
    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName(QStringLiteral("GuideSplitter"));
    splitter_->addWidget(table_);
    splitter_->addWidget(lower);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    // Neither pane can be dragged down to nothing.
    splitter_->setChildrenCollapsible(false);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("GuideStatus"));
    // Selectable so a failure message can be copied.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(searchField_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(splitter_, 1);
    layout->addWidget(status_);

    // Reading order: the search row, the table, the schedule or hits, the description.
    setTabOrder(searchField_, table_);
    setTabOrder(table_, schedule_);
    // The stack hides its other page, so of these two only the list on show takes focus.
    setTabOrder(schedule_, hits_);
    setTabOrder(hits_, description_);
}

void GuideWindow::connectKeys()
{
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this), &QShortcut::activated, this, [this] { record(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this, [this] {
        searchField_->setFocus(Qt::ShortcutFocusReason);
        searchField_->selectAll();
    });
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] { refresh(); });
    // search ignores a blank field, so Enter on nothing keeps the schedule.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { search(); });
}

void GuideWindow::restoreLayout()
{
    const GuideLayout stored = readGuideLayout(store_);
    QSize size = stored.size.value_or(kDefaultSize);
    // boundedTo takes the smaller of each dimension: a stored 1920×1200 on a 1366×728 available
    // area becomes 1366×728.
    if (const QScreen* screen = QApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    // An empty stored split keeps the 3:2 stretch factors.
    if (!stored.split.isEmpty())
        splitter_->setSizes(stored.split);
}

// Clears everything tied to the previous bouquet, then asks for the channel list; only its reply
// fills the table, selects a row and asks what is on.
void GuideWindow::showBouquet(const GuideBouquet& bouquet, const QString& preferred)
{
    bouquet_ = bouquet;
    // Emptied until the channel reply gives the reference as the box lists it, which askNowNext
    // sends.
    bouquetReference_.clear();
    setWindowTitle(QStringLiteral("Guide %1 %2").arg(QChar(0x2013), bouquet.name));
    // Switches back from the hits before the lists are emptied below.
    backToSchedule();
    model_->setServices({});
    // Spans belong to row numbers, so the previous bouquet's sections must not carry over.
    table_->clearSpans();
    schedule_->clear();
    scheduleEvents_.clear();
    description_->clear();
    scheduleRequest_.reset();
    // Deleting the object ends the pending refresh of the previous bouquet.
    delete std::exchange(refreshTimer_, nullptr);
    showStatus(QStringLiteral("Asking the receiver for the channels of %1").arg(bouquet.name));
    // preferred is captured by value because the reply comes after this call returns.
    tableRequest_ = queries_.startChannels(bouquet, [this, preferred](BouquetChannels found, std::exception_ptr failure) {
        if (failure)
            return showFailure(failure);
        model_->setServices(found.channels.items);
        for (int row = 0; row < model_->rowCount(); ++row)
            if (model_->isSection(row))
                table_->setSpan(row, 0, 1, GuideTableModel::ColumnCount);
        bouquetReference_ = found.reference;
        showStatus(QString());
        // Selecting a row raises currentRowChanged, which asks that channel's schedule before
        // now/next is asked.
        selectInitialRow(preferred);
        table_->setFocus(Qt::OtherFocusReason);
        askNowNext();
    });
}

void GuideWindow::selectInitialRow(const QString& preferred)
{
    // Order of choice: preferred, then the receiver's current service, then the first non-section
    // row; the loop's row < 0 test stops it at the first one found.
    int row = preferred.isEmpty() ? -1 : model_->rowOf(preferred);
    if (row < 0 && !session_.currentService().isEmpty())
        row = model_->rowOf(session_.currentService());
    for (int candidate = 0; row < 0 && candidate < model_->rowCount(); ++candidate)
        if (!model_->isSection(candidate))
            row = candidate;
    if (row < 0)
        return;
    table_->setCurrentIndex(model_->index(row, GuideTableModel::ChannelColumn));
    table_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
}

// No rows means the channel list never arrived or was empty, so the whole bouquet is asked again,
// keeping the selected reference (empty when none).
void GuideWindow::refresh()
{
    if (model_->rowCount() == 0)
        return showBouquet(bouquet_, selectedReference());
    askNowNext();
    // While searching, the hits stay and no schedule is asked.
    if (lists_->currentWidget() == schedule_)
        askSchedule();
}

void GuideWindow::askNowNext()
{
    // Shares tableRequest_ with the channel list, so a new request of either kind drops the
    // pending one.
    tableRequest_ = queries_.startNowNext(bouquetReference_, [this](NowNext nowNext, std::exception_ptr failure) {
                                              if (failure)
                                                  return showFailure(failure);
                                              showNowNext(nowNext);
                                          });
}

void GuideWindow::showNowNext(const NowNext& nowNext)
{
    model_->setNowNext(nowNext);
    // Runs after setNowNext so earliestEnd sees the new events.
    refreshWhenEventsEnd();
}

void GuideWindow::refreshWhenEventsEnd()
{
    // The old object is deleted, and the pending refresh with it, even when no event runs and
    // nothing new is scheduled.
    delete std::exchange(refreshTimer_, new QObject(this));
    const std::optional<qint64> end = model_->earliestEnd();
    if (!end)
        return;
    // A second after the end, when the box has moved on to the next event. An end already past
    // (a box whose clock or guide lags ours) is asked about again a minute later, not at once and
    // over and over; and an hour is the longest wait, so an event said to last for months is no
    // reason to stop looking.
    const qint64 left = *end - clock_.now().toSecsSinceEpoch();
    // An end 100 seconds away waits 101 seconds, one 2 hours away waits 3600, and one 5 seconds
    // past waits 60.
    const qint64 wait = left < 0 ? kLaggingRefreshSeconds : std::min<qint64>(left + 1, kLongestRefreshSeconds);
    clock_.callAfter(std::chrono::seconds(wait), refreshTimer_, [this] { refresh(); });
}

QString GuideWindow::selectedReference() const
{
    // An invalid current index gives an invalid value, so the result is empty when nothing is
    // selected.
    return table_->currentIndex().data(GuideTableModel::kServiceReferenceRole).toString();
}

// The old schedule and description are cleared before asking, so a channel never shows another's
// events while its reply is pending.
void GuideWindow::askSchedule()
{
    const QString reference = selectedReference();
    scheduleRequest_.reset(); // a newer selection supersedes the request before
    schedule_->clear();
    scheduleEvents_.clear();
    description_->clear();
    if (reference.isEmpty())
        return;
    const qint64 now = clock_.now().toSecsSinceEpoch();
    // From now to 24 hours on, in Unix seconds.
    scheduleRequest_ = queries_.startSchedule(reference, now, now + kScheduleSeconds,
                                              [this](QList<enigma2::ServiceEvent> events, std::exception_ptr failure) {
                                                  if (failure)
                                                      return showFailure(failure);
                                                  showSchedule(events);
                                              });
}

void GuideWindow::showSchedule(const QList<enigma2::ServiceEvent>& events)
{
    // Kept so each item's stored index leads back to its event.
    scheduleEvents_ = events;
    QList<QTreeWidgetItem*> items;
    items.reserve(events.size());
    for (int i = 0; i < events.size(); ++i) {
        const Event& event = *events[i].event;
        items.append(eventItem(schedule_, {dayOf(*event.start), eventTimeSpan(event), event.title}, i));
    }
    schedule_->addTopLevelItems(items);
    if (!items.isEmpty())
        schedule_->setCurrentItem(items.first(), 0, QItemSelectionModel::NoUpdate);
    // Called directly as well, so an empty reply clears the description.
    showDescription();
}

// The hits page is shown at once and filled when the reply comes.
void GuideWindow::search()
{
    const QString text = searchField_->text().trimmed();
    if (text.isEmpty())
        return;
    hits_->clear();
    hitEvents_.clear();
    lists_->setCurrentWidget(hits_);
    description_->clear();
    showStatus(QStringLiteral("Searching the guide for \"%1\"").arg(text));
    searchRequest_ = queries_.startSearch(text, [this](QList<enigma2::ServiceEvent> hits, std::exception_ptr failure) {
        if (failure)
            return showFailure(failure);
        showHits(hits);
    });
}

void GuideWindow::showHits(const QList<enigma2::ServiceEvent>& hits)
{
    hitEvents_ = hits;
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < hits.size(); ++i) {
        const Event& event = *hits[i].event;
        items.append(eventItem(hits_, {hits[i].serviceName, dayOf(*event.start), eventTimeSpan(event), event.title}, i));
    }
    hits_->addTopLevelItems(items);
    // The status quotes the field as it reads when the reply arrives.
    const QString text = searchField_->text().trimmed();
    if (hits.isEmpty())
        showStatus(QStringLiteral("Nothing in the guide matches \"%1\"").arg(text));
    else
        showStatus(hits.size() == 1 ? QStringLiteral("1 event matches \"%1\"").arg(text)
                                    : QStringLiteral("%1 events match \"%2\"").arg(QString::number(hits.size()), text));
}

// Only a switch away from the hits asks the schedule again, since table moves made during the
// search asked nothing.
void GuideWindow::backToSchedule()
{
    searchRequest_.reset();
    const bool wasSearching = lists_->currentWidget() == hits_;
    lists_->setCurrentWidget(schedule_);
    if (wasSearching) {
        askSchedule();
        showStatus(QString());
    }
}

std::optional<enigma2::ServiceEvent> GuideWindow::currentListEvent() const
{
    const bool searching = lists_->currentWidget() == hits_;
    const QTreeWidget* list = searching ? hits_ : schedule_;
    const QList<enigma2::ServiceEvent>& events = searching ? hitEvents_ : scheduleEvents_;
    const QTreeWidgetItem* item = list->currentItem();
    if (!item)
        return std::nullopt;
    const int index = item->data(0, kEventIndexRole).toInt();
    // An index outside the stored list gives no event.
    return index >= 0 && index < events.size() ? std::optional(events[index]) : std::nullopt;
}

void GuideWindow::showDescription()
{
    const std::optional<enigma2::ServiceEvent> entry = currentListEvent();
    if (!entry) {
        description_->clear();
        return;
    }
    const Event& event = *entry->event;
    // Title, then day and time span, then the short and long text, a blank line between each.
    QStringList parts{event.title, dayOf(*event.start) + QLatin1Char(' ') + eventTimeSpan(event)};
    if (!event.shortDescription.isEmpty())
        parts.append(event.shortDescription);
    // A long text equal to the short one is not shown twice.
    if (!event.longDescription.isEmpty() && event.longDescription != event.shortDescription)
        parts.append(event.longDescription);
    description_->setPlainText(parts.join(QStringLiteral("\n\n")));
}

std::optional<enigma2::ServiceEvent> GuideWindow::eventToRecord() const
{
    const QWidget* focused = QApplication::focusWidget();
    // A focused list means its current event; otherwise the table row's running event.
    if (focused == schedule_ || focused == hits_)
        return currentListEvent();
    const int row = table_->currentIndex().row();
    const Service* service = model_->serviceAt(row);
    const std::optional<Event> now = model_->nowAt(row);
    // No current row, a section or no running event all mean nothing to record.
    if (!service || model_->isSection(row) || !now)
        return std::nullopt;
    return enigma2::ServiceEvent{service->reference, service->name, now};
}

void GuideWindow::record()
{
    const std::optional<enigma2::ServiceEvent> entry = eventToRecord();
    if (!entry) {
        showStatus(QStringLiteral("Choose an event to record first"));
        return;
    }
    // Copied because the reply outlives entry; the lambda keeps its own copy for the success line.
    const Event event = *entry->event;
    showStatus(QStringLiteral("Setting a timer for %1").arg(event.title));
    recordRequest_ = queries_.startRecord(entry->serviceReference, event.id,
                                          [this, event](enigma2::SimpleResult result, std::exception_ptr failure) {
                                              if (failure)
                                                  return showFailure(failure);
                                              // On success the timer line; otherwise the
                                              // receiver's text.
                                              showStatus(result.done ? timerAddedLine(event) : result.text);
                                          });
}

void GuideWindow::zapToSelected()
{
    const QString reference = selectedReference();
    // Nothing is emitted without a selected channel.
    if (!reference.isEmpty())
        Q_EMIT zapRequested(reference);
}

void GuideWindow::showStatus(const QString& line)
{
    status_->setText(line);
}

void GuideWindow::showFailure(std::exception_ptr failure)
{
    try {
        // Rethrowing is how the Failure inside the pointer is reached and its message read.
        std::rethrow_exception(failure);
    } catch (const Failure& failed) {
        showStatus(failed.message());
        std::fprintf(stderr, "%s\n", failed.message().toLocal8Bit().constData());
        // Flushed so the message shows at once.
        std::fflush(stderr);
    }
}

void GuideWindow::closeEvent(QCloseEvent* event)
{
    try {
        // The layout is written before the base handling; a failing write is passed on but does
        // not stop the close.
        writeGuideLayout(store_, {size(), splitter_->sizes()});
    } catch (const Failure& failure) {
        if (reportFailure_)
            reportFailure_(failure);
    }
    QWidget::closeEvent(event);
}

void GuideWindow::keyPressEvent(QKeyEvent* event)
{
    // Only Escape without modifiers closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool GuideWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are handled here; all else goes to the base filter.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == searchField_ && key == Qt::Key_Escape) {
        backToSchedule();
        schedule_->setFocus(Qt::OtherFocusReason);
        // Consumed so the Escape does not reach the window and close it.
        return true;
    }
    if (watched == table_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        zapToSelected();
        // Consumed so the table does not handle Return itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brisklet
