// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "receiver/Model.h"

#include <QString>
#include <QTimeZone>
#include <exception>
#include <functional>
#include <memory>

namespace brisklet {

class Alerts;
class HttpRequest;
class Receiver;

inline const QString kGuidePath = QStringLiteral("/cgi-bin/getcurrentepg");
inline const QString kCurrentChannelPath = QStringLiteral("/channels/getcurrent");
inline const QString kNoGuideEntry = QStringLiteral("No EPG available");
inline const QString kNoGuideLine = QStringLiteral("No EPG");
inline const QString kStandbyChannelAnswer = QStringLiteral("-1");
inline const QString kStandbyWarning = QStringLiteral("Your DB is most likely in standby-mode\r\nClick the Wakeup button");

// A guide page is a few hundred characters; a larger one is refused rather than parsed.
inline constexpr qsizetype kMaxGuidePageBytes = 1024 * 1024;
// The guide box shows at most this many characters: laying out a long text takes a while.
inline constexpr qsizetype kMaxGuideBoxChars = 10000;

// The text as the guide box shows it: cut at kMaxGuideBoxChars, with an ellipsis in place
// of the rest.
QString guideBoxText(const QString& text);

// An Enigma2 event as the guide box shows it: the service's name, then start and end time with
// the title, then the descriptions (the long one only when it differs). Empty for the entry a
// box gives when it has no guide data (title "N/A" or "None", id "None").
QString eventGuideText(const QString& serviceName, const Event& event, const QTimeZone& zone);

// The window's guide routine: shows the current channel's guide entry in the guide box,
// or, when the receiver has none, its channel information followed by "No EPG", warning
// when that information is the receiver's standby answer.
class Epg {
public:
    using SetText = std::function<void(const QString&)>;

    // setGuideText replaces the whole text of the guide box (Text3).
    Epg(Receiver& receiver, Alerts& alerts, SetText setGuideText);

    // Runs the routine on the event loop: `done` gets nothing, or the failure of a request or
    // of a guide page larger than kMaxGuidePageBytes; the box then keeps the text it had.
    // Dropping the request ends the routine unheard.
    std::unique_ptr<HttpRequest> start(std::function<void(std::exception_ptr)> done);

private:
    Receiver& receiver_;
    Alerts& alerts_;
    SetText setGuideText_;
};

} // namespace brisklet
