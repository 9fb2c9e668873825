// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/GuideQueries.h"
#include "receiver/Model.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>

namespace brisklet {

// The guide's table: a bouquet's channels in its order, each with what is on now (times,
// title, how far it has run) and next (start, title). Markers are section rows that take no
// selection. The reference of a row's service is in kServiceReferenceRole.
class GuideTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ChannelColumn, NowTimeColumn, NowTitleColumn, ProgressColumn, NextTimeColumn, NextTitleColumn, ColumnCount };
    static constexpr int kServiceReferenceRole = Qt::UserRole;
    static constexpr int kProgressRole = Qt::UserRole + 1; // 0 to 100; nothing without a running event

    // `now` is the guide's clock, read whenever progress is shown.
    explicit GuideTableModel(std::function<QDateTime()> now, QObject* parent = nullptr);

    // A new bouquet: its entries, none with guide data yet.
    void setServices(const QList<Service>& services);
    // What is on; a service the reply does not name shows "No EPG".
    void setNowNext(const NowNext& nowNext);

    const Service* serviceAt(int row) const;
    std::optional<Event> nowAt(int row) const;
    int rowOf(const QString& reference) const; // -1 when not listed
    bool isSection(int row) const;
    // The earliest end of a running event, in Unix seconds; nothing when none runs.
    std::optional<qint64> earliestEnd() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        Service service;
        std::optional<Event> now;
        std::optional<Event> next;
    };

    QVariant display(const Row& row, int column) const;

    std::function<QDateTime()> now_;
    QList<Row> rows_;
    bool guideKnown_ = false; // false until the first now/next reply: no "No EPG" before it
};

// "20:15–21:45" in local time; empty without a start.
QString eventTimeSpan(const Event& event);
// "20:15"
QString eventStartTime(const Event& event);
// Where the event is between start and end at `now`, 0 to 100.
int eventProgress(const Event& event, qint64 now);

} // namespace brisklet
