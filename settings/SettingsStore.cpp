// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/SettingsStore.h"

#include "platform/Failure.h"
#include "platform/Registry.h"
#include "platform/StoreFile.h"

#include <utility>

#include <cmath>

namespace brisklet {

namespace {

QString valuePath(const char* name)
{
    return kSettingsKey + QLatin1String(name);
}

// A stored text read as a number, blanks around it allowed. Qt's parser also takes "nan" and
// "inf", which no stored flag or row ever is.
std::optional<double> numberFromText(const QString& text)
{
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

StartupSettings SettingsStore::readStartup() const
{
    StartupSettings read;
    try {
        read.user = registry_.read(valuePath("user"));
        read.password = registry_.read(valuePath("pass"));
        read.port = registry_.read(valuePath("port"));
        read.address = registry_.read(valuePath("IP"));
        read.authOn = authFlagFromText(registry_.read(valuePath("auth")));
        if (!read.authOn)
            return read;
        read.languageValues = readLanguageValues();
    } catch (const Failure&) {
        // The start-up load is silent by design: what was read so far still applies.
    }
    return read;
}

LanguageValues SettingsStore::readLanguageValues() const
{
    return {registry_.read(valuePath("lang0")), registry_.read(valuePath("lang1")),
            registry_.read(valuePath("lang2")), registry_.read(valuePath("lang3"))};
}

void SettingsStore::writeLanguageSlots(const std::array<int, 4>& rows)
{
    for (int slot = 0; slot < 4; ++slot)
        registry_.write(kSettingsKey + QStringLiteral("lang%1").arg(slot), QString::number(rows[slot]));
}

void SettingsStore::writeConnection(const ConnectionSettings& settings)
{
    // A value the next start could not read is refused before any is written, so the stored
    // settings stay one set.
    const std::pair<const char*, const QString*> values[] = {
        {"IP", &settings.address}, {"user", &settings.user}, {"pass", &settings.password}, {"port", &settings.port}};
    for (const auto& [name, value] : values)
        if (value->toUtf8().size() > kStoreFileLimit)
            throw Failure(QStringLiteral("Cannot write the setting %1: its value is larger than 1 MiB, so no setting "
                                         "was written")
                              .arg(QLatin1String(name)));
    registry_.write(valuePath("IP"), settings.address);
    registry_.write(valuePath("auth"), settings.authTicked ? QStringLiteral("1") : QStringLiteral("0"));
    registry_.write(valuePath("user"), settings.user);
    registry_.write(valuePath("pass"), settings.password);
    registry_.write(valuePath("port"), settings.port);
}

std::optional<bool> authFlagFromText(const QString& text)
{
    const std::optional<double> value = numberFromText(text);
    if (!value)
        return std::nullopt;
    return *value == 1.0;
}

std::optional<int> languageRowFromText(const QString& text)
{
    const std::optional<double> value = numberFromText(text);
    if (!value)
        return std::nullopt;
    // Whole numbers round half to even, as a conversion to a 16-bit integer does.
    const double row = std::nearbyint(*value);
    if (row < -1 || row > 8)
        return std::nullopt;
    return static_cast<int>(row);
}

std::vector<int> languageRowsUpToFirstInvalid(const LanguageValues& values)
{
    std::vector<int> rows;
    for (const QString& value : values) {
        const std::optional<int> row = languageRowFromText(value);
        if (!row)
            break;
        rows.push_back(*row);
    }
    return rows;
}

QString languageSummary(const std::array<QString, 4>& boxTexts)
{
    return boxTexts[0] + QLatin1String("->") + boxTexts[1] + QLatin1String("->") + boxTexts[2]
        + QLatin1String("->") + boxTexts[3];
}

} // namespace brisklet
