// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up load over stored values of any content: the input holds the values "user",
// "pass", "port", "IP", "auth", "lang0" to "lang3" in that order, separated by NUL bytes; the
// values past the input's last one are missing.
#include "fuzz/FuzzTarget.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"
#include "settings/SettingsStore.h"

#include <QMap>

namespace {

class MemoryRegistry final : public brisklet::Registry {
public:
    std::optional<QString> readIfPresent(const QString& valuePath) const override
    {
        const auto found = values.find(valuePath);
        if (found == values.end())
            return std::nullopt;
        return *found;
    }
    void write(const QString& valuePath, const QString& value) override { values.insert(valuePath, value); }
    QString locationOf(const QString& valuePath) const override { return valuePath; }
    QMap<QString, QString> values;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const kNames[] = {"user", "pass", "port", "IP", "auth", "lang0", "lang1", "lang2", "lang3"};
    const QList<QByteArray> parts = fuzzBytes(data, size).split('\0');
    MemoryRegistry registry;
    for (qsizetype i = 0; i < parts.size() && i < 9; ++i)
        registry.values.insert(brisklet::kSettingsKey + QLatin1String(kNames[i]), brisklet::decodeText(parts[i]));

    const brisklet::StartupSettings loaded = brisklet::SettingsStore(registry).readStartup();
    if (loaded.languageValues) {
        const std::vector<int> rows = brisklet::languageRowsUpToFirstInvalid(*loaded.languageValues);
        FUZZ_CHECK(rows.size() <= 4);
        for (const int row : rows)
            FUZZ_CHECK(row >= -1 && row <= 8);
    }
    return 0;
}
