#include "receiver/Epg.h"

#include "platform/Alerts.h"
#include "receiver/Receiver.h"

#include <QStringBuilder>

namespace brisklet {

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
        setGuideText_(guide);
        return;
    }

    const QString channel = receiver_.ChannelAnswer();
    setGuideText_(channel % u"\r\n" % kNoGuideLine);
    // Compared with the reply itself rather than with what the box gives back: a text box
    // may store the line end differently, and the warning is due exactly when the reply
    // is the standby answer and nothing else.
    if (channel == kStandbyChannelAnswer)
        alerts_.show(kStandbyWarning);
}

} // namespace brisklet
