// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/Enigma2Reader.h"

#include "platform/Failure.h"
#include "platform/ListLimit.h"
#include "platform/TextCodec.h"
#include "receiver/LanguageCodes.h"
#include "receiver/XmlGuard.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <functional>

namespace brisklet::enigma2 {

namespace {

// These marks are removed from names and guide text; 0x8a becomes a line break in guide text only.
constexpr QChar kEmphasisOn = QChar(0x86);
constexpr QChar kEmphasisOff = QChar(0x87);
constexpr QChar kGuideLineBreak = QChar(0x8a);
// Tested against the second ':'-separated field of a service reference, which flagsOf() reads as a
// decimal number.
constexpr int kMarkerFlag = 64; // also set in numbered markers (320)
constexpr int kGroupFlag = 128; // alternatives: the box picks a member when zapped
constexpr int kHiddenFlag = 512;
// Compared with the third field, read in hex: types 2 and 10 are radio, and any other type is TV.
constexpr int kRadioType = 2;
constexpr int kRadioTypeAac = 10;
// Zero-based index of the field that holds a stream address in an IPTV reference.
constexpr int kPathField = 10;
// Times beyond the year 9999 or events longer than a year are no box's: such values are
// treated as absent before any arithmetic is done with them.
constexpr qint64 kLatestTime = 253402300799;
// 366 days, which is 31 622 400 seconds.
constexpr qint64 kLongestDuration = 366LL * 24 * 3600;

// The texts of one record's child elements by name, each capped at kMaxTextChars while read.
struct Field {
    QString text;
    // Set when more text arrived than the cap allowed.
    bool cut = false;
};
using Record = QHash<QString, Field>;
// The record element's own text (an element without children, e.g. <e2sessionid>).
const QString kOwnText;

[[noreturn]] void malformed(const QString& what, const QString& fault)
{
    throw Failure(QStringLiteral("The reply of %1 is malformed: %2").arg(what, fault));
}

// Reads every element named `recordTag` outside another such element, in document order, and
// hands each to `visit`. One pass; never asks Qt for an element's text (that recurses per
// nested element), never keeps more than kMaxTextChars of one field.
void forEachRecord(const QByteArray& reply, const QString& what, QLatin1String recordTag,
                   const std::function<void(Record&)>& visit)
{
    checkXmlReply(reply, what);
    // decodeText reads invalid UTF-8 as Latin-1, so an encoding mix-up does not fail the parse.
    QXmlStreamReader reader(decodeText(reply));
    int depth = 0;
    // -1 while outside a record; otherwise the depth of the record's start tag.
    int recordDepth = -1;
    Record record;
    Field* field = nullptr; // the field being read, inside the record
    int fieldDepth = -1;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // malformed() never returns, so this case does not fall through into StartElement.
            malformed(what, QStringLiteral("it declares a document type or entities"));
        case QXmlStreamReader::StartElement:
            // The depth limit is checked on every element, inside records or not.
            if (++depth > kMaxXmlDepth)
                malformed(what, QStringLiteral("its elements are nested more than %1 deep").arg(kMaxXmlDepth));
            if (reader.attributes().size() > kMaxXmlAttributes)
                malformed(what, QStringLiteral("an element has more than %1 attributes").arg(kMaxXmlAttributes));
            if (recordDepth < 0) {
                // A record tag nested inside a record is not a new record, because this test runs
                // only while outside one.
                if (reader.name() == recordTag) {
                    recordDepth = depth;
                    record.clear();
                    // Until a child opens, characters go to the record's own text.
                    field = &record[kOwnText];
                    fieldDepth = depth;
                }
            } else if (depth == recordDepth + 1) {
                // Only direct children become fields. Text in deeper elements is added to the
                // field they sit in.
                const QString name = reader.name().toString();
                // A field named twice keeps its first text.
                if (record.contains(name)) {
                    // With no field open, the repeated element's text is dropped.
                    field = nullptr;
                } else {
                    field = &record[name];
                    fieldDepth = depth;
                }
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == recordDepth) {
                // Fields are trimmed only once the record is complete, so text that arrived in
                // pieces is joined first.
                for (Field& each : record)
                    each.text = each.text.trimmed();
                visit(record);
                recordDepth = -1;
                field = nullptr;
            } else if (depth == fieldDepth && recordDepth >= 0) {
                // After a field closes, text between fields belongs to the record itself again.
                field = &record[kOwnText];
                fieldDepth = recordDepth;
            }
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (field) {
                const QStringView text = reader.text();
                // Example: with room for 10 more characters and 25 arriving, the first 10 are kept
                // and cut is set. At room 0, nothing more is kept, but cut is still set.
                const qsizetype room = kMaxTextChars - field->text.size();
                if (text.size() > room) {
                    field->cut = true;
                    field->text.append(text.first(std::max<qsizetype>(room, 0)));
                } else {
                    field->text.append(text);
                }
            }
            break;
        default:
            break;
        }
    }
    // Parse errors such as unclosed tags are raised only after the loop, so records already
    // visited have been handed over.
    if (reader.hasError())
        malformed(what, reader.errorString());
}

QString textOf(const Record& record, const QString& name)
{
    // A missing field reads as empty text.
    return record.value(name).text;
}

// A name cut to kMaxNameChars, counted in `cut` when it had to be.
QString boundedName(QString name, bool longer, qsizetype& cut)
{
    if (name.size() > kMaxNameChars) {
        // Example: if the character at index kMaxNameChars - 1 is the first half of a surrogate
        // pair, the cut falls before it so the pair is not split.
        const qsizetype end = name.at(kMaxNameChars - 1).isHighSurrogate() ? kMaxNameChars - 1 : kMaxNameChars;
        name.truncate(end);
        longer = true;
    }
    // A name cut while read, or cut here, counts once.
    if (longer)
        ++cut;
    return name;
}

int flagsOf(const QString& reference)
{
    // Example: "1:64:0:0:0:0:0:0:0:0:" gives 64; a field that is not a number gives 0.
    return reference.section(QLatin1Char(':'), 1, 1).toInt();
}

std::optional<qint64> boundedNumber(const QString& text, qint64 largest)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Non-numbers, negatives and values above `largest` are all treated as absent.
    if (!ok || value < 0 || value > largest)
        return std::nullopt;
    return value;
}

QString noneAsEmpty(const QString& value)
{
    // "N/A" is treated as no value.
    return value == QLatin1String("N/A") ? QString() : value;
}

} // namespace

bool isDeviceInfo(const QByteArray& reply)
{
    if (xmlReplyFault(reply))
        return false;
    QXmlStreamReader reader(decodeText(reply));
    // Only the first element decides: the reply is device info when its root is e2deviceinfo.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            return reader.name() == QLatin1String("e2deviceinfo");
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return false;
}

QString displayName(const QString& name)
{
    QString shown = name;
    shown.remove(kEmphasisOn);
    shown.remove(kEmphasisOff);
    // A list item is one line, and so is each line of the bouquet cache.
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return shown;
}

QString guideText(const QString& text)
{
    QString shown = text;
    // Line breaks become '\n' before trimming, so a break at either end is trimmed away.
    shown.replace(kGuideLineBreak, QLatin1Char('\n'));
    shown.remove(kEmphasisOn);
    shown.remove(kEmphasisOff);
    return shown.trimmed();
}

QString decodeEscapedAgain(const QString& text)
{
    // Text the XML reader has already decoded can still hold references. The five named ones, and
    // numeric ones of up to 7 decimal or 6 hex digits, are decoded here.
    static const QRegularExpression reference(
        QStringLiteral("&(?:(lt|gt|amp|quot|apos)|#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6}));"));
    // Without '&', no reference can match, and the text is returned as it is.
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString decoded;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = reference.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        char32_t character = 0;
        if (match.hasCaptured(1)) {
            static const QHash<QString, char32_t> named{
                {QStringLiteral("lt"), U'<'}, {QStringLiteral("gt"), U'>'}, {QStringLiteral("amp"), U'&'},
                {QStringLiteral("quot"), U'"'}, {QStringLiteral("apos"), U'\''}};
            character = named.value(match.captured(1));
        } else {
            const bool decimal = match.hasCaptured(2);
            // Example: "&#65;" and "&#x41;" both give 'A'.
            character = static_cast<char32_t>((decimal ? match.captured(2) : match.captured(3)).toUInt(nullptr, decimal ? 10 : 16));
        }
        // A reference to no character (NUL, a surrogate, beyond Unicode) stays as written.
        const bool valid = character != 0 && character <= 0x10ffff && (character < 0xd800 || character > 0xdfff);
        // A skipped reference is copied along with the text before the next match, since `copied`
        // stays put.
        if (!valid)
            continue;
        decoded.append(QStringView(text).sliced(copied, match.capturedStart() - copied));
        decoded.append(QString::fromUcs4(&character, 1));
        copied = match.capturedEnd();
    }
    // Nothing was decoded, so the original text is returned unchanged.
    if (copied == 0)
        return text;
    decoded.append(QStringView(text).sliced(copied));
    return decoded;
}

ServiceKind kindOf(const QString& reference)
{
    const int flags = flagsOf(reference);
    // The marker flag is tested first, so a reference with both flags is a Marker. A flags value
    // of 320 includes 64, so it is a Marker too.
    if (flags & kMarkerFlag)
        return ServiceKind::Marker;
    if (flags & kGroupFlag)
        return ServiceKind::Alternatives;
    if (!iptvUrlOf(reference).isEmpty())
        return ServiceKind::Iptv;
    // Example: a type field of "19" reads as 0x19 = 25 and gives Tv; "2" or "A" gives Radio.
    const int type = reference.section(QLatin1Char(':'), 2, 2).toInt(nullptr, 16);
    return type == kRadioType || type == kRadioTypeAac ? ServiceKind::Radio : ServiceKind::Tv;
}

QString iptvUrlOf(const QString& reference)
{
    const QString path = reference.section(QLatin1Char(':'), kPathField, kPathField);
    if (path.isEmpty())
        return {};
    // The box escapes the address's own ':' (as "%3a") so it does not end the field.
    const QString url = QUrl::fromPercentEncoding(path.toUtf8());
    // Any other scheme, or a plain file path, does not make an IPTV service.
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return {};
    return url;
}

ItemList<Bouquet> readBouquets(const QByteArray& reply, const QString& what)
{
    ItemList<Bouquet> list;
    forEachRecord(reply, what, QLatin1String("e2service"), [&list](Record& record) {
        // Once the list is full, each further record is only counted in leftOut.
        if (list.items.size() == kMaxListItems) {
            ++list.leftOut;
            return;
        }
        const Field name = record.value(QStringLiteral("e2servicename"));
        list.items.append({textOf(record, QStringLiteral("e2servicereference")),
                           boundedName(displayName(name.text), name.cut, list.namesCut)});
    });
    return list;
}

ItemList<Service> readServices(const QByteArray& reply, const QString& what)
{
    ItemList<Service> list;
    forEachRecord(reply, what, QLatin1String("e2service"), [&list](Record& record) {
        const QString reference = textOf(record, QStringLiteral("e2servicereference"));
        // Spacers and services the box keeps out of sight are no entries the user sees.
        if (flagsOf(reference) & kHiddenFlag)
            return;
        if (list.items.size() == kMaxListItems) {
            ++list.leftOut;
            return;
        }
        const Field name = record.value(QStringLiteral("e2servicename"));
        list.items.append({reference, boundedName(displayName(name.text), name.cut, list.namesCut), kindOf(reference)});
    });
    return list;
}

PowerState readPowerState(const QByteArray& reply, const QString& what)
{
    std::optional<PowerState> state;
    forEachRecord(reply, what, QLatin1String("e2instandby"), [&state](Record& record) {
        // Only the first e2instandby counts. Any text other than "true", in any letter case, means
        // Running.
        if (!state)
            state = textOf(record, kOwnText).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                ? PowerState::Standby
                : PowerState::Running;
    });
    if (!state)
        malformed(what, QStringLiteral("it holds no e2instandby"));
    return *state;
}

QString readSessionId(const QByteArray& reply, const QString& what)
{
    QString id;
    bool found = false;
    // A reply without e2sessionid gives an empty id rather than a failure.
    forEachRecord(reply, what, QLatin1String("e2sessionid"), [&](Record& record) {
        if (!found)
            id = textOf(record, kOwnText).left(kMaxNameChars);
        found = true;
    });
    return id;
}

QString readLanMac(const QByteArray& reply, const QString& what)
{
    QString mac;
    bool found = false;
    forEachRecord(reply, what, QLatin1String("e2about"), [&](Record& record) {
        // Only the first e2about is read; one without e2lanmac gives an empty address.
        if (!found)
            mac = textOf(record, QStringLiteral("e2lanmac")).trimmed().left(kMaxNameChars);
        found = true;
    });
    return mac;
}

CurrentService readCurrentService(const QByteArray& reply, const QString& what)
{
    CurrentService current;
    bool found = false;
    forEachRecord(reply, what, QLatin1String("e2service"), [&](Record& record) {
        if (found)
            return;
        found = true;
        QString reference = noneAsEmpty(textOf(record, QStringLiteral("e2servicereference")));
        // OpenWebif quotes the reference here ('%' as "%25"); the stream wants it as the lists give it.
        if (reference.contains(QLatin1String("%25")))
            reference = QUrl::fromPercentEncoding(reference.toUtf8());
        const Field name = record.value(QStringLiteral("e2servicename"));
        qsizetype cut = 0;
        // The name is unescaped once more, made one line and then bounded. `cut` is local because
        // there is only one name.
        current.service = {reference, boundedName(displayName(decodeEscapedAgain(name.text)), name.cut, cut),
                           kindOf(reference)};
        current.nameCut = cut > 0;
        current.pmtPid = textOf(record, QStringLiteral("e2pmtpid"));
        current.videoPid = textOf(record, QStringLiteral("e2vpid"));
        current.audioPid = textOf(record, QStringLiteral("e2apid"));
        current.pcrPid = textOf(record, QStringLiteral("e2pcrpid"));
    });
    return current;
}

namespace {

// A PID the box names: a decimal number above 0.
bool namesPid(const QString& text)
{
    bool ok = false;
    // Example: "0", "-5", "abc" and "0x20" all fail, being either zero or not a decimal number
    // above 0.
    return text.toUInt(&ok, 10) > 0 && ok;
}

} // namespace

ProgramMap programMapOf(const CurrentService& current)
{
    const Service& service = current.service;
    const QString streamUrl = service.kind == ServiceKind::Iptv ? iptvUrlOf(service.reference) : QString();
    ProgramMap map;
    // A reference alone is not enough: it must come with a stream address or at least one PID
    // above 0, or else the map reports Nothing.
    const bool plays = !service.reference.isEmpty()
        && (!streamUrl.isEmpty() || namesPid(current.pmtPid) || namesPid(current.videoPid) || namesPid(current.audioPid)
            || namesPid(current.pcrPid));
    if (!plays) {
        map.State = Playback::Nothing;
        return map;
    }
    map.State = Playback::Playing;
    map.ServiceReference = service.reference;
    map.StreamUrl = streamUrl;
    // A PID that is 0 or not decimal is left empty rather than passed on.
    const auto pid = [](const QString& text) { return namesPid(text) ? text : QString(); };
    map.PmtPid = pid(current.pmtPid);
    map.VideoPid = pid(current.videoPid);
    map.PcrPid = pid(current.pcrPid);
    map.AudioPid1 = pid(current.audioPid);
    return map;
}

QList<AudioStream> readAudioTracks(const QByteArray& reply, const QString& what)
{
    QList<AudioStream> tracks;
    forEachRecord(reply, what, QLatin1String("e2audiotrack"), [&tracks](Record& record) {
        // Tracks past the cap are dropped without being counted.
        if (tracks.size() == kMaxListItems)
            return;
        const QString description = textOf(record, QStringLiteral("e2audiotrackdescription")).left(kMaxNameChars);
        // The track's name is the description up to its first '(', trimmed. The whole description
        // goes to languageCodeOf().
        const qsizetype open = description.indexOf(QLatin1Char('('));
        tracks.append({textOf(record, QStringLiteral("e2audiotrackpid")).left(kMaxNameChars),
                       (open == -1 ? description : description.left(open)).trimmed(), languageCodeOf(description)});
    });
    return tracks;
}

namespace {

Event eventOf(const Record& record)
{
    const auto text = [&record](const char* name) { return record.value(QLatin1String(name)); };
    Event event;
    event.id = text("e2eventid").text.left(kMaxNameChars);
    // A start past kLatestTime, or a duration over a year, leaves the value absent, just like a
    // missing or non-numeric one.
    event.start = boundedNumber(text("e2eventstart").text, kLatestTime);
    event.duration = boundedNumber(text("e2eventduration").text, kLongestDuration);
    const Field title = text("e2eventtitle");
    const Field description = text("e2eventdescription");
    const Field extended = text("e2eventdescriptionextended");
    qsizetype titleCut = 0;
    // Guide text is unescaped again, and its marks are then turned into line breaks or removed.
    // Only the title is bounded to kMaxNameChars.
    event.title = boundedName(guideText(decodeEscapedAgain(title.text)), title.cut, titleCut);
    event.shortDescription = guideText(decodeEscapedAgain(description.text));
    event.longDescription = guideText(decodeEscapedAgain(extended.text));
    // The event reports a cut when any of its three texts was shortened.
    event.textCut = titleCut > 0 || description.cut || extended.cut;
    return event;
}

// Boxes mark a service without guide data by an id "None", or a start of 0 or "None".
bool isNoEvent(const Event& event)
{
    // An empty or "None" id, no start, a start of 0 or no valid duration all count as no event.
    return event.id.isEmpty() || event.id == QLatin1String("None") || !event.start || *event.start == 0
        || !event.duration;
}

} // namespace

ItemList<Event> readEvents(const QByteArray& reply, const QString& what)
{
    ItemList<Event> list;
    forEachRecord(reply, what, QLatin1String("e2event"), [&list](Record& record) {
        if (list.items.size() == kMaxListItems) {
            ++list.leftOut;
            return;
        }
        list.items.append(eventOf(record));
    });
    return list;
}

ItemList<ServiceEvent> readServiceEvents(const QByteArray& reply, const QString& what)
{
    ItemList<ServiceEvent> list;
    forEachRecord(reply, what, QLatin1String("e2event"), [&list](Record& record) {
        if (list.items.size() == kMaxListItems) {
            ++list.leftOut;
            return;
        }
        ServiceEvent entry;
        // The reference is cut at kMaxNameChars without being counted in namesCut.
        entry.serviceReference = textOf(record, QStringLiteral("e2eventservicereference")).left(kMaxNameChars);
        const Field name = record.value(QStringLiteral("e2eventservicename"));
        entry.serviceName = boundedName(displayName(decodeEscapedAgain(name.text)), name.cut, list.namesCut);
        Event event = eventOf(record);
        // A service without guide data is still listed, but with no event.
        if (!isNoEvent(event))
            entry.event = std::move(event);
        list.items.append(std::move(entry));
    });
    return list;
}

SimpleResult readSimpleResult(const QByteArray& reply, const QString& what)
{
    std::optional<SimpleResult> result;
    forEachRecord(reply, what, QLatin1String("e2simplexmlresult"), [&result](Record& record) {
        if (result)
            return;
        const QString state = textOf(record, QStringLiteral("e2state"));
        QString text = textOf(record, QStringLiteral("e2statetext"));
        // Line breaks become spaces, and simplified() collapses runs of white space before the
        // text is bounded.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        // An e2state of "true" in any letter case is success; anything else, including a missing
        // state, is failure.
        result = SimpleResult{state.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0,
                              text.simplified().left(kMaxNameChars)};
    });
    // A reply with no e2simplexmlresult at all is malformed, unlike one without a session id.
    if (!result)
        malformed(what, QStringLiteral("it holds no e2simplexmlresult"));
    return *result;
}

} // namespace brisklet::enigma2
