// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/Epg.h"

#include "platform/Alerts.h"
#include "receiver/Receiver.h"

#include <QStringBuilder>

namespace brisklet {

QString guideBoxText(const QString& text)
{
    if (text.size() <= kMaxGuideBoxChars)
        return text;
    const qsizetype cut = text.at(kMaxGuideBoxChars - 1).isHighSurrogate() ? kMaxGuideBoxChars - 1 : kMaxGuideBoxChars;
    return text.first(cut) + QChar(0x2026);
}

Epg::Epg(Receiver& receiver, Alerts& alerts, SetText setGuideText)
    : receiver_(receiver), alerts_(alerts), setGuideText_(std::move(setGuideText))
{
}

void Epg::run()
{
    // The rendered text is compared, so a full page whose only visible text is the
    // no-entry sentence counts as no entry.
    const QString guide = receiver_.GuideText();
    if (guide != kNoGuideEntry) {
        setGuideText_(guideBoxText(guide));
        return;
    }

    const QString channel = receiver_.ChannelAnswer();
    setGuideText_(guideBoxText(channel % u"\r\n" % kNoGuideLine));
    // Compared with the reply itself rather than with what the box gives back: a text box
    // may store the line end differently, and the warning is due exactly when the reply
    // is the standby answer and nothing else.
    if (channel == kStandbyChannelAnswer)
        alerts_.show(kStandbyWarning);
}

} // namespace brisklet
