#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace brisklet {

// Which list a PopulateListBox separator fills.
enum class ServiceListTarget { None, List1, List2 };

inline const QString kBouquetSeparator = QStringLiteral(";");
inline const QString kChannelSeparator = QStringLiteral(":;");

// ";" fills List1 with bouquets, ":;" List2 with channels; any other separator nothing.
ServiceListTarget ServiceListTargetFor(const QString& separator);

// The lines of a getServices reply: each ends at an LF, which it does not contain; a CR
// stays in its line; text after the last LF is no line.
QStringList ServiceLines(const QString& servList);

// The List1 item of a bouquet line: everything after its first ";", or the whole line.
QString BouquetItem(const QString& line);

// The List2 item of a channel line: the name between ":;" and the next ";", or a marker
// line ("1:6...") shown as "-- text --".
QString ChannelItem(const QString& line);

// The items PopulateListBox appends for this separator, one per line, in reply order.
QStringList ServiceListItems(const QString& servList, const QString& separator);

// The reference of the first line holding the selected text: the line's characters before
// the separator that precedes the text. Nothing when no line holds it after a reference.
std::optional<QString> FindServiceReference(const QString& servList, const QString& selectedText);

} // namespace brisklet
