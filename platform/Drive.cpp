// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Drive.h"

namespace brisklet {

// For example, "C:\tavrel\\chanlist.txt" gives ["tavrel", "chanlist.txt"]. The drive prefix goes,
// backslashes become slashes, and empty parts from doubled separators are dropped.
QStringList Drive::pathParts(const QString& drivePath) const
{
    QString rest = drivePath;
    if (rest.startsWith(QLatin1String("c:"), Qt::CaseInsensitive))
        rest.remove(0, 2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// A path with no parts, such as "c:\", gives the root followed by a single '/'.
QString Drive::localPath(const QString& drivePath) const
{
    return root_ + QLatin1Char('/') + pathParts(drivePath).join(QLatin1Char('/'));
}

} // namespace brisklet
