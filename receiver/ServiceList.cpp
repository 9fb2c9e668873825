// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/ServiceList.h"

#include "platform/ListLimit.h"

#include <algorithm>
#include <vector>

namespace brisklet {

namespace {

const QString kMarkerLineStart = QStringLiteral("1:6");

// Calls visit with each LF-terminated line as a view into the reply, in order, until visit
// returns false. Views, not copies: a bouquet may hold tens of thousands of lines.
template <typename Visit>
void forEachLine(QStringView servList, Visit visit)
{
    qsizetype start = 0;
    for (qsizetype end = servList.indexOf(u'\n'); end != -1; end = servList.indexOf(u'\n', start)) {
        if (!visit(servList.sliced(start, end - start)))
            return;
        start = end + 1;
    }
}

QString bouquetItemOf(QStringView line)
{
    // indexOf gives -1 without a ";", so the whole line remains.
    return line.mid(line.indexOf(kBouquetSeparator) + 1).toString();
}

bool isMarkerLine(QStringView line)
{
    return line.startsWith(kMarkerLineStart);
}

QStringView channelRestOf(QStringView line)
{
    // Behind the ":;" that closes the reference; without one, from the line's second character.
    return line.mid(line.indexOf(kChannelSeparator) + 2);
}

QString channelItemOf(QStringView line)
{
    const QStringView rest = channelRestOf(line);
    if (isMarkerLine(line)) {
        QString item;
        item.reserve(rest.size() + 6);
        item.append(u"-- ").append(rest).append(u" --");
        return item;
    }
    // An ordinary line has a ";" behind the name; one that has not (a damaged or empty
    // line) lists all that follows the reference rather than nothing or a guess.
    const qsizetype nameEnd = rest.indexOf(u';');
    return (nameEnd == -1 ? rest : rest.first(nameEnd)).toString();
}

// The reference one line gives for its own item, by the search rule applied to that line alone.
QString cutName(QString name)
{
    const qsizetype end = name.at(kMaxEnigma1NameChars - 1).isHighSurrogate() ? kMaxEnigma1NameChars - 1 : kMaxEnigma1NameChars;
    name.truncate(end);
    return name;
}

// A null text when the line gives none; an empty one (a line starting with the separator) is a
// reference all the same, as the search rule has it.
QString referenceOfLine(QStringView line, const QString& item)
{
    QString oneLine;
    oneLine.reserve(line.size() + 1);
    oneLine.append(line).append(u'\n');
    const std::optional<QString> found = FindServiceReference(oneLine, item);
    if (!found)
        return {};
    return found->isNull() ? QStringLiteral("") : *found;
}

} // namespace

ServiceListTarget ServiceListTargetFor(const QString& separator)
{
    if (separator == kBouquetSeparator)
        return ServiceListTarget::List1;
    if (separator == kChannelSeparator)
        return ServiceListTarget::List2;
    return ServiceListTarget::None;
}

QStringList ServiceListItems(const QString& servList, const QString& separator)
{
    const ServiceListTarget target = ServiceListTargetFor(separator);
    QStringList items;
    if (target == ServiceListTarget::None)
        return items;
    items.reserve(std::min(servList.count(u'\n'), kMaxListItems));
    forEachLine(servList, [&items, target](QStringView line) {
        items.append(target == ServiceListTarget::List1 ? bouquetItemOf(line) : channelItemOf(line));
        return items.size() < kMaxListItems;
    });
    return items;
}

qsizetype ServiceListLineCount(const QString& servList)
{
    return servList.count(u'\n');
}

// One pass over the reply, whatever the text or the lines look like: a text search in each
// line in turn would go back over the same characters again and again.
std::optional<QString> FindServiceReference(const QString& servList, const QString& selectedText)
{
    const qsizetype length = selectedText.size();
    // No line holds an empty text after a reference, nor a text with a line feed in it.
    if (length == 0 || selectedText.contains(u'\n'))
        return std::nullopt;

    // How far a partial match falls back on a mismatch (Knuth-Morris-Pratt).
    std::vector<qsizetype> fallback(static_cast<std::size_t>(length), 0);
    for (qsizetype i = 1, k = 0; i < length; ++i) {
        while (k > 0 && selectedText[i] != selectedText[k])
            k = fallback[static_cast<std::size_t>(k - 1)];
        if (selectedText[i] == selectedText[k])
            ++k;
        fallback[static_cast<std::size_t>(i)] = k;
    }

    const qsizetype end = servList.lastIndexOf(u'\n'); // text after the last LF is no line
    qsizetype lineStart = 0;
    qsizetype matched = 0;
    bool lineSkipped = false;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = servList[i];
        if (c == u'\n') {
            lineStart = i + 1;
            matched = 0;
            lineSkipped = false;
            continue;
        }
        if (lineSkipped)
            continue;
        while (matched > 0 && c != selectedText[matched])
            matched = fallback[static_cast<std::size_t>(matched - 1)];
        if (c == selectedText[matched])
            ++matched;
        if (matched < length)
            continue;
        const qsizetype found = i + 1 - length;
        // Text at the very start of a line has no reference before it; cutting one would send a
        // request for a nonsensical reference, so such a line counts as not holding the text.
        if (found == lineStart) {
            lineSkipped = true;
            continue;
        }
        return servList.mid(lineStart, found - 1 - lineStart); // without the separator just before the text
    }
    return std::nullopt;
}

ItemList<Bouquet> ReadEnigma1Bouquets(const QString& servList)
{
    ItemList<Bouquet> list;
    forEachLine(servList, [&list](QStringView line) {
        if (list.items.size() == kMaxListItems) {
            ++list.leftOut;
            return true;
        }
        QString name = bouquetItemOf(line);
        if (name.size() <= kMaxEnigma1NameChars) {
            list.items.append({referenceOfLine(line, name), name});
            return true;
        }
        // Longer than any receiver's name: the reference is what precedes the separator (where
        // the search would find such a name), and the list shows the name cut.
        ++list.namesCut;
        const qsizetype separator = line.indexOf(kBouquetSeparator);
        list.items.append({separator == -1 ? QString() : line.first(separator).toString(), cutName(name)});
        return true;
    });
    return list;
}

ItemList<Service> ReadEnigma1Channels(const QString& servList)
{
    ItemList<Service> list;
    forEachLine(servList, [&list](QStringView line) {
        if (list.items.size() == kMaxListItems) {
            ++list.leftOut;
            return true;
        }
        if (isMarkerLine(line)) {
            QString name = channelRestOf(line).toString();
            if (name.size() > kMaxEnigma1NameChars) {
                ++list.namesCut;
                name = cutName(name);
            }
            list.items.append({QString(), name, ServiceKind::Marker});
            return true;
        }
        QString name = channelItemOf(line);
        if (name.size() <= kMaxEnigma1NameChars) {
            list.items.append({referenceOfLine(line, name), name, ServiceKind::Tv});
            return true;
        }
        ++list.namesCut;
        const qsizetype separator = line.indexOf(kChannelSeparator);
        list.items.append({separator == -1 ? QString() : line.first(separator + 1).toString(), cutName(name), ServiceKind::Tv});
        return true;
    });
    return list;
}

} // namespace brisklet
