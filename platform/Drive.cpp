#include "platform/Drive.h"

namespace brisklet {

QString Drive::localPath(const QString& drivePath) const
{
    QString rest = drivePath;
    if (rest.startsWith(QLatin1String("c:"), Qt::CaseInsensitive))
        rest.remove(0, 2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return root_ + rest;
}

} // namespace brisklet
