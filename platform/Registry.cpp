#include "platform/Registry.h"

#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace brisklet {

FileRegistry::FileRegistry(QString rootFolder) : root_(std::move(rootFolder)) {}

QString FileRegistry::filePath(const QString& valuePath) const
{
    QStringList parts = valuePath.split(QLatin1Char('\\'));
    if (parts.last().isEmpty())
        parts.last() = QStringLiteral("@");
    return root_ + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString FileRegistry::read(const QString& valuePath) const
{
    QFile file(filePath(valuePath));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot read the setting %1: %2").arg(valuePath, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read the setting %1: %2").arg(valuePath, file.errorString()));
    return QString::fromUtf8(bytes);
}

void FileRegistry::write(const QString& valuePath, const QString& value)
{
    const QString path = filePath(valuePath);
    const auto refuse = [&](const QString& why) {
        return Failure(QStringLiteral("Cannot write the setting %1: %2").arg(valuePath, why));
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw refuse(QStringLiteral("cannot create its key"));
    QSaveFile file(path); // temporary file beside the value, renamed over it on commit
    // Unbuffered, so a short write shows at once and never reaches commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw refuse(file.errorString());
    const QByteArray bytes = value.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw refuse(file.errorString());
}

} // namespace brisklet
