// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/Epg.h"

#include "platform/Alerts.h"
#include "platform/RequestChain.h"
#include "receiver/Receiver.h"

#include <QDateTime>
#include <QStringBuilder>
#include <QStringList>

namespace brisklet {

QString guideBoxText(const QString& text)
{
    if (text.size() <= kMaxGuideBoxChars)
        return text;
    const qsizetype cut = text.at(kMaxGuideBoxChars - 1).isHighSurrogate() ? kMaxGuideBoxChars - 1 : kMaxGuideBoxChars;
    return text.first(cut) + QChar(0x2026);
}

QString eventGuideText(const QString& serviceName, const Event& event, const QTimeZone& zone)
{
    const QString none = QStringLiteral("None");
    if (event.title.isEmpty() || event.title == QLatin1String("N/A") || event.title == none || event.id == none)
        return {};
    QStringList lines{serviceName};
    // Both times are bounded by the reader, so their sum cannot overflow.
    if (event.start && event.duration) {
        const auto clock = [&zone](qint64 seconds) {
            return QDateTime::fromSecsSinceEpoch(seconds, zone).toString(QStringLiteral("HH:mm"));
        };
        lines.append(clock(*event.start) + QStringLiteral(" - ") + clock(*event.start + *event.duration) + u' '
                     + event.title);
    } else {
        lines.append(event.title);
    }
    if (!event.shortDescription.isEmpty())
        lines.append(event.shortDescription);
    if (!event.longDescription.isEmpty() && event.longDescription != event.shortDescription)
        lines.append(event.longDescription);
    return lines.join(u'\n');
}

Epg::Epg(Receiver& receiver, Alerts& alerts, SetText setGuideText)
    : receiver_(receiver), alerts_(alerts), setGuideText_(std::move(setGuideText))
{
}

std::unique_ptr<HttpRequest> Epg::start(std::function<void(std::exception_ptr)> done)
{
    auto chain = std::make_unique<RequestChain>();
    RequestChain* steps = chain.get();
    steps->follow(receiver_.startGuideText([this, steps, done](const QString& guide, std::exception_ptr failure) {
        if (failure)
            return done(failure);
        // The rendered text is compared, so a full page whose only visible text is the
        // no-entry sentence counts as no entry.
        if (guide != kNoGuideEntry) {
            setGuideText_(guideBoxText(guide));
            return done(nullptr);
        }
        steps->follow(receiver_.startChannelAnswer([this, done](const QString& channel, std::exception_ptr failure) {
            if (failure)
                return done(failure);
            setGuideText_(guideBoxText(channel % u"\r\n" % kNoGuideLine));
            // Compared with the reply itself rather than with what the box gives back: a text box
            // may store the line end differently, and the warning is due exactly when the reply
            // is the standby answer and nothing else.
            if (channel == kStandbyChannelAnswer)
                alerts_.show(kStandbyWarning);
            done(nullptr);
        }));
    }));
    return chain;
}

} // namespace brisklet
