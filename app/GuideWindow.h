// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/GuideQueries.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTreeWidget;

namespace brisklet {

class Clock;
class Failure;
class GuideTableModel;
class ReceiverSession;
class Registry;

// The window "Guide – <bouquet>" (object name "Guide"): what is on now and next on each channel
// of a bouquet, the selected channel's schedule for the next 24 hours with the selected event's
// description beside it, a search of the whole guide, and timers set from an event. Every
// request runs on the event loop; a newer one of the same kind abandons the one before.
// Keys: Return or a double-click zaps to the channel, Ctrl+R records, Ctrl+F searches, F5
// refreshes, Escape closes (in the search field: back to the schedule).
class GuideWindow final : public QWidget {
    Q_OBJECT
public:
    // `reportFailure` hears what cannot be written to the store when the window closes.
    GuideWindow(ReceiverSession& session, Clock& clock, Registry& store,
                std::function<void(const Failure&)> reportFailure, QWidget* parent = nullptr);
    ~GuideWindow() override;

    // Shows the bouquet's guide, with `preferred` selected when it is listed, else the
    // receiver's current service, else the first channel.
    void showBouquet(const GuideBouquet& bouquet, const QString& preferred = {});
    const GuideBouquet& bouquet() const { return bouquet_; }
    // Asks the receiver again what is on now and next, and the selected channel's schedule.
    void refresh();

Q_SIGNALS:
    // The user chose to watch this channel.
    void zapRequested(const QString& reference);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void connectKeys();
    void restoreLayout();
    void askNowNext();
    void showNowNext(const NowNext& nowNext);
    void refreshWhenEventsEnd();
    void selectInitialRow(const QString& preferred);
    QString selectedReference() const;
    void askSchedule();
    void showSchedule(const QList<enigma2::ServiceEvent>& events);
    void search();
    void showHits(const QList<enigma2::ServiceEvent>& hits);
    void backToSchedule();
    void showDescription();
    void record();
    void zapToSelected();
    void showStatus(const QString& line);
    void showFailure(std::exception_ptr failure);
    // The event a Ctrl+R would record: the focused list's, else the channel's running one.
    std::optional<enigma2::ServiceEvent> eventToRecord() const;
    std::optional<enigma2::ServiceEvent> currentListEvent() const;

    ReceiverSession& session_;
    Clock& clock_;
    Registry& store_;
    std::function<void(const Failure&)> reportFailure_;
    GuideQueries queries_;
    GuideBouquet bouquet_;
    QString bouquetReference_; // as the box listed it, once the channels are in

    GuideTableModel* model_;
    QLineEdit* searchField_;
    QSplitter* splitter_;
    QTableView* table_;
    QStackedWidget* lists_;
    QTreeWidget* schedule_;
    QTreeWidget* hits_;
    QPlainTextEdit* description_;
    QLabel* status_;
    QList<enigma2::ServiceEvent> scheduleEvents_;
    QList<enigma2::ServiceEvent> hitEvents_;
    QObject* refreshTimer_ = nullptr; // the pending refresh at an event's end lives as long as this

    std::unique_ptr<HttpRequest> tableRequest_;
    std::unique_ptr<HttpRequest> scheduleRequest_;
    std::unique_ptr<HttpRequest> searchRequest_;
    std::unique_ptr<HttpRequest> recordRequest_;
};

// "Timer added: <title>, <day> <start>–<end>"
QString timerAddedLine(const Event& event);

} // namespace brisklet
