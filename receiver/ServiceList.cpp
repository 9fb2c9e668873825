#include "receiver/ServiceList.h"

namespace brisklet {

namespace {
const QString kMarkerLineStart = QStringLiteral("1:6");
}

ServiceListTarget ServiceListTargetFor(const QString& separator)
{
    if (separator == kBouquetSeparator)
        return ServiceListTarget::List1;
    if (separator == kChannelSeparator)
        return ServiceListTarget::List2;
    return ServiceListTarget::None;
}

QStringList ServiceLines(const QString& servList)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end = servList.indexOf(QLatin1Char('\n')); end != -1;
         end = servList.indexOf(QLatin1Char('\n'), start)) {
        lines.append(servList.mid(start, end - start));
        start = end + 1;
    }
    return lines;
}

QString BouquetItem(const QString& line)
{
    // indexOf gives -1 without a ";", so the whole line remains.
    return line.mid(line.indexOf(kBouquetSeparator) + 1);
}

QString ChannelItem(const QString& line)
{
    // Behind the ":;" that closes the reference; without one, from the line's second character.
    const QString rest = line.mid(line.indexOf(kChannelSeparator) + 2);
    if (line.startsWith(kMarkerLineStart))
        return QStringLiteral("-- ") + rest + QStringLiteral(" --");
    // An ordinary line has a ";" behind the name; one that has not (a damaged or empty
    // line) lists all that follows the reference rather than nothing or a guess.
    const qsizetype nameEnd = rest.indexOf(QLatin1Char(';'));
    return nameEnd == -1 ? rest : rest.left(nameEnd);
}

QStringList ServiceListItems(const QString& servList, const QString& separator)
{
    const ServiceListTarget target = ServiceListTargetFor(separator);
    QStringList items;
    if (target == ServiceListTarget::None)
        return items;
    for (const QString& line : ServiceLines(servList))
        items.append(target == ServiceListTarget::List1 ? BouquetItem(line) : ChannelItem(line));
    return items;
}

std::optional<QString> FindServiceReference(const QString& servList, const QString& selectedText)
{
    for (const QString& line : ServiceLines(servList)) {
        const qsizetype found = line.indexOf(selectedText);
        // Text at the very start of a line (an empty text always is) has no reference
        // before it; cutting one would send a request for a nonsensical reference, so
        // such a line counts as not holding the text.
        if (found <= 0)
            continue;
        return line.left(found - 1); // without the separator just before the text
    }
    return std::nullopt;
}

} // namespace brisklet
