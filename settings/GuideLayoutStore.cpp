// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/GuideLayoutStore.h"

#include "platform/Failure.h"
#include "platform/Registry.h"
#include "settings/ConnectionSettings.h"

#include <QStringList>

namespace brisklet {

namespace {

const QString kSizeValue = QStringLiteral("guideSize");
const QString kSplitValue = QStringLiteral("guideSplit");
// No screen is larger; anything beyond is no size the user left.
constexpr int kLargest = 16384;

// Blanks around the digits are allowed, and zero passes, since a splitter height may be zero. A
// non-number, a negative or anything over kLargest gives nothing.
std::optional<int> boundedNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > kLargest)
        return std::nullopt;
    return value;
}

// A missing value gives nothing from readIfPresent, and catching Failure makes an unreadable one
// look the same, so readGuideLayout never throws.
std::optional<QString> readValue(const Registry& registry, const QString& name)
{
    try {
        return registry.readIfPresent(kSettingsKey + name);
    } catch (const Failure&) {
        return std::nullopt; // an unreadable value is one the window does without
    }
}

} // namespace

GuideLayout readGuideLayout(const Registry& registry)
{
    GuideLayout layout;
    if (const std::optional<QString> size = readValue(registry, kSizeValue)) {
        // "900x640" gives two parts. "900" or "900x640x2" give another count and leave the size
        // unset, and a zero width or height is refused too.
        const QStringList parts = size->split(QLatin1Char('x'));
        if (parts.size() == 2) {
            const std::optional<int> width = boundedNumber(parts[0]);
            const std::optional<int> height = boundedNumber(parts[1]);
            if (width && height && *width > 0 && *height > 0)
                layout.size = QSize(*width, *height);
        }
    }
    if (const std::optional<QString> split = readValue(registry, kSplitValue)) {
        const QStringList parts = split->split(QLatin1Char(','));
        QList<int> heights;
        // One bad part, as in "380,abc", returns at once, dropping the whole split while keeping a
        // size already read.
        for (const QString& part : parts) {
            const std::optional<int> height = boundedNumber(part);
            if (!height)
                return layout;
            heights.append(*height);
        }
        // "380,220,10" parses, but three heights are not taken.
        if (heights.size() == 2)
            layout.split = heights;
    }
    return layout;
}

// A size or split that is absent is not written, so a stored older value stays. A Failure on the
// size leaves the split unwritten.
void writeGuideLayout(Registry& registry, const GuideLayout& layout)
{
    if (layout.size)
        registry.write(kSettingsKey + kSizeValue,
                       QStringLiteral("%1x%2").arg(layout.size->width()).arg(layout.size->height()));
    if (layout.split.size() == 2)
        registry.write(kSettingsKey + kSplitValue, QStringLiteral("%1,%2").arg(layout.split[0]).arg(layout.split[1]));
}

} // namespace brisklet
