#include "receiver/ServiceList.h"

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

QString channelItemOf(QStringView line)
{
    // Behind the ":;" that closes the reference; without one, from the line's second character.
    const QStringView rest = line.mid(line.indexOf(kChannelSeparator) + 2);
    if (line.startsWith(kMarkerLineStart)) {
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
    items.reserve(servList.count(u'\n'));
    forEachLine(servList, [&items, target](QStringView line) {
        items.append(target == ServiceListTarget::List1 ? bouquetItemOf(line) : channelItemOf(line));
        return true;
    });
    return items;
}

std::optional<QString> FindServiceReference(const QString& servList, const QString& selectedText)
{
    std::optional<QString> reference;
    forEachLine(servList, [&](QStringView line) {
        const qsizetype found = line.indexOf(selectedText);
        // Text at the very start of a line (an empty text always is) has no reference
        // before it; cutting one would send a request for a nonsensical reference, so
        // such a line counts as not holding the text.
        if (found <= 0)
            return true;
        reference = line.first(found - 1).toString(); // without the separator just before the text
        return false;
    });
    return reference;
}

} // namespace brisklet
