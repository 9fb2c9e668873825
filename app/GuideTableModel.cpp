// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/GuideTableModel.h"

#include <QFont>
#include <algorithm>

namespace brisklet {

namespace {

// Shown as a title only once now/next data has been set, for a row that has no current event.
const QString kNoEpg = QStringLiteral("No EPG");

QString clockTime(qint64 seconds)
{
    // Clock time in 24-hour form, in the local time zone.
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm"));
}

} // namespace

QString eventStartTime(const Event& event)
{
    return event.start ? clockTime(*event.start) : QString();
}

QString eventTimeSpan(const Event& event)
{
    if (!event.start)
        return {};
    // The end is start plus duration; an unknown duration counts as 0, so the span shows the start
    // time twice.
    return clockTime(*event.start) + QChar(0x2013) + clockTime(*event.start + event.duration.value_or(0));
}

int eventProgress(const Event& event, qint64 now)
{
    if (!event.start || !event.duration || *event.duration <= 0)
        return 0;
    // Clamped, so before the start it is 0 and after the end 100. For start 1000, duration 600 and
    // now 1300: 300 done, 300 * 100 / 600 = 50.
    const qint64 done = std::clamp<qint64>(now - *event.start, 0, *event.duration);
    return static_cast<int>(done * 100 / *event.duration);
}

GuideTableModel::GuideTableModel(std::function<QDateTime()> now, QObject* parent)
    : QAbstractTableModel(parent), now_(std::move(now))
{
}

// Each row starts with no events, and guideKnown_ is cleared so that titles show empty rather than
// "No EPG" until setNowNext.
void GuideTableModel::setServices(const QList<Service>& services)
{
    beginResetModel();
    rows_.clear();
    rows_.reserve(services.size());
    for (const Service& service : services)
        rows_.append({service, std::nullopt, std::nullopt});
    guideKnown_ = false;
    endResetModel();
}

void GuideTableModel::setNowNext(const NowNext& nowNext)
{
    // Every row is assigned again, so an event from an earlier call does not stay on a row the new
    // data lacks.
    for (Row& row : rows_) {
        row.now = nowNext.now.value(row.service.reference);
        row.next = nowNext.next.value(row.service.reference);
    }
    guideKnown_ = true;
    // One change signal covers the whole table; with no rows there are no valid indexes to name.
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

const Service* GuideTableModel::serviceAt(int row) const
{
    return row >= 0 && row < rows_.size() ? &rows_[row].service : nullptr;
}

std::optional<Event> GuideTableModel::nowAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].now : std::nullopt;
}

int GuideTableModel::rowOf(const QString& reference) const
{
    // A linear scan that gives the first non-marker row with that reference, or -1; a marker never
    // matches.
    for (int row = 0; row < rows_.size(); ++row)
        if (!isSection(row) && rows_[row].service.reference == reference)
            return row;
    return -1;
}

bool GuideTableModel::isSection(int row) const
{
    return row >= 0 && row < rows_.size() && rows_[row].service.kind == ServiceKind::Marker;
}

std::optional<qint64> GuideTableModel::earliestEnd() const
{
    std::optional<qint64> earliest;
    for (const Row& row : rows_) {
        // Only current events with both a start and a duration count; with none, the result is
        // empty.
        if (!row.now || !row.now->start || !row.now->duration)
            continue;
        const qint64 end = *row.now->start + *row.now->duration;
        if (!earliest || end < *earliest)
            earliest = end;
    }
    return earliest;
}

int GuideTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GuideTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GuideTableModel::display(const Row& row, int column) const
{
    // A marker row shows its name in the Channel column and leaves every other cell empty.
    if (row.service.kind == ServiceKind::Marker)
        return column == ChannelColumn ? row.service.name : QVariant();
    switch (column) {
    case ChannelColumn:
        return row.service.name;
    case NowTimeColumn:
        return row.now ? eventTimeSpan(*row.now) : QString();
    case NowTitleColumn:
        if (row.now)
            return row.now->title;
        // Empty means the guide is not loaded yet; "No EPG" means it is loaded and holds no
        // current event for this service.
        return guideKnown_ ? kNoEpg : QString();
    case NextTimeColumn:
        return row.next ? eventStartTime(*row.next) : QString();
    case NextTitleColumn:
        return row.next ? row.next->title : QString();
    default:
        return {};
    }
}

QVariant GuideTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return display(row, index.column());
    case Qt::ToolTipRole:
        return index.column() == NowTitleColumn && row.now ? row.now->shortDescription : QVariant();
    case Qt::FontRole:
        if (row.service.kind == ServiceKind::Marker) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case kServiceReferenceRole:
        // Markers give no reference, so nothing that reads this role can zap to them.
        return row.service.kind == ServiceKind::Marker ? QVariant() : QVariant(row.service.reference);
    case kProgressRole:
        if (index.column() == ProgressColumn && row.now)
            return eventProgress(*row.now, now_().toSecsSinceEpoch());
        return {};
    default:
        return {};
    }
}

QVariant GuideTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display-role headers have text; rows have no headers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ChannelColumn: return QStringLiteral("Channel");
    case NowTimeColumn: return QStringLiteral("Now");
    case NowTitleColumn: return QStringLiteral("Title");
    case ProgressColumn: return QStringLiteral("Progress");
    case NextTimeColumn: return QStringLiteral("Next");
    case NextTitleColumn: return QStringLiteral("Title");
    default: return {};
    }
}

Qt::ItemFlags GuideTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A section row is a heading: it can be seen, not chosen.
    if (isSection(index.row()))
        return Qt::ItemIsEnabled;
    // No cell is editable; ordinary rows can only be enabled and selected.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace brisklet
