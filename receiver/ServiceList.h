// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Model.h"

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

// The items PopulateListBox appends for this separator, one per LF-ended line of the reply,
// in reply order. A CR stays in its line; text after the last LF is no line.
// ";": everything after the line's first ";", or the whole line.
// ":;": the name between the first ":;" and the next ";"; a marker line ("1:6...") as "-- text --".
// At most kMaxListItems items: the lines after those are left out.
QStringList ServiceListItems(const QString& servList, const QString& separator);

// The number of LF-ended lines, each of which is one item when the list has room for it.
qsizetype ServiceListLineCount(const QString& servList);

// The reference of the first line holding the selected text: the line's characters before
// the separator that precedes the text. Nothing when no line holds it after a reference.
// Linear in the reply and the text.
std::optional<QString> FindServiceReference(const QString& servList, const QString& selectedText);

// No receiver names a bouquet or channel with more characters; a longer name is cut for the list.
inline constexpr qsizetype kMaxEnigma1NameChars = 1000;

// The Enigma1 reader of getServices replies: the same items as ServiceListItems, each with the
// reference its own line gives by FindServiceReference's rule (so two items of the same name,
// or a name that starts an earlier one, keep their own line's reference). Markers keep the
// text between the dashes as their name and carry no reference: they zap nowhere. A name longer
// than kMaxEnigma1NameChars is cut (counted in namesCut) and takes the reference before its separator.
ItemList<Bouquet> ReadEnigma1Bouquets(const QString& servList);
ItemList<Service> ReadEnigma1Channels(const QString& servList);

} // namespace brisklet
