// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/Enigma2Replies.h"

#include "stream/AudioChoice.h"
#include "stream/ProgramMapReply.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace brisklet::enigma2 {

namespace {

// U+0086 and U+0087 bracket emphasised parts of names; displayName strips both, and guideParagraph
// reuses it so guide texts lose them too.
constexpr QChar kEmphasisOn = QChar(0x86);
constexpr QChar kEmphasisOff = QChar(0x87);
// guideParagraph turns each U+008A into LF before trimming, so a box's line breaks survive in the
// guide text.
constexpr QChar kGuideLineBreak = QChar(0x8a);
// 320 is 256 + 64, so the bit test in channelLines catches plain and numbered markers alike.
constexpr int kMarkerFlag = 64;   // also set in numbered markers (320)
// channelLines tests this bit before the marker bit, so a hidden marker (flags 576 = 512 + 64) is
// left out as well.
constexpr int kHiddenFlag = 512;
// PIDs are 13 bits wide, so 8191 is the largest; pidOf refuses 8192 and above.
constexpr unsigned kLargestPid = 0x1fff;
const QString kMarkerLineReference = QStringLiteral("1:64:0:0:0:0:0:0:0:0:");

// The text of the first element named `tag`, trimmed; empty when there is none.
std::optional<QString> firstElementText(const QString& xml, const QString& tag)
{
    QXmlStreamReader reader(xml);
    QString text;
    bool found = false;
    // The loop reads on after a match so that an error anywhere in the reply is still seen and
    // makes the result nothing.
    while (!reader.atEnd()) {
        reader.readNext();
        if (!found && reader.isStartElement() && reader.name() == tag) {
            // IncludeChildElements gathers the text of nested elements too, instead of failing on
            // them.
            text = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            found = true;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return text;
}

// A line of a service list holds no line end of its own.
QString oneLine(QString text)
{
    // Lines are joined with LF and split on ';' by their reader, so a CR or LF left in a reference
    // or name would break one entry into two.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

int serviceFlags(const QString& reference)
{
    // Field 2 is section 1; "1:64:0:…" gives 64. A non-numeric field gives 0, so no flag is set.
    return reference.section(QLatin1Char(':'), 1, 1).toInt();
}

// Receivers that escape a name twice leave "&amp;" and the like in it after the XML reading.
QString decodeLeftEntities(QString text)
{
    // Without '&' there is no reference left to decode, and the text is returned untouched.
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Wrapping the text in an element lets the reader decode "A &amp;amp; B" to "A &amp; B"; a
    // genuine lone "&" or "<" breaks the parse and the text comes back as given.
    QXmlStreamReader reader(QStringLiteral("<n>") + text + QStringLiteral("</n>"));
    reader.readNextStartElement();
    const QString decoded = reader.readElementText();
    return reader.hasError() ? text : decoded;
}

std::optional<unsigned> pidOf(const QString& decimal)
{
    bool ok = false;
    // "N/A", "0x20" and empty texts fail to convert, so they give nothing; "8191" passes, "8192"
    // does not.
    const unsigned pid = decimal.toUInt(&ok, 10);
    if (!ok || pid > kLargestPid)
        return std::nullopt;
    return pid;
}

// "MPEG (German)" gives the table's code "GER"; a language outside the table stays as written,
// reduced to characters that cannot disturb the program map text it goes into.
QString languageOf(const QString& description)
{
    // Captures the contents of a final parenthesis: "MPEG (German)" gives "German"; with no
    // parenthesis the whole description is looked up.
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = inParentheses.match(description);
    QString language = (match.hasMatch() ? match.captured(1) : description).trimmed();
    for (const LanguageCode& row : LanguageCodeTable) {
        if (language.compare(row.name, Qt::CaseInsensitive) == 0)
            return row.code;
    }
    // Only letters, digits, spaces and hyphens are kept, so "Ton;\n" becomes "Ton".
    language.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('-'); });
    return language;
}

QString guideParagraph(QString text)
{
    text.replace(kGuideLineBreak, QLatin1Char('\n'));
    return displayName(text).trimmed();
}

} // namespace

std::optional<QList<Record>> readRecords(const QString& xml, const QString& recordTag)
{
    QXmlStreamReader reader(xml);
    QList<Record> records;
    while (!reader.atEnd()) {
        reader.readNext();
        // Each element named recordTag starts a record, wherever it sits in the reply.
        if (!reader.isStartElement() || reader.name() != recordTag)
            continue;
        Record record;
        // readNextStartElement walks only the record's direct children and stops at its end tag; a
        // tag seen twice keeps its last text, as QHash::insert replaces.
        while (reader.readNextStartElement()) {
            const QString tag = reader.name().toString();
            record.insert(tag, reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
        }
        records.append(record);
    }
    // One error anywhere discards every record read so far.
    if (reader.hasError())
        return std::nullopt;
    return records;
}

bool isDeviceInfo(const QString& reply)
{
    QXmlStreamReader reader(reply);
    // Only the first start element counts; the prolog and comments before it are skipped, and an
    // error or empty reply gives false.
    return reader.readNextStartElement() && reader.name() == QLatin1String("e2deviceinfo");
}

QString displayName(const QString& name)
{
    QString shown = name;
    shown.remove(kEmphasisOn);
    shown.remove(kEmphasisOff);
    return shown;
}

std::optional<QString> bouquetLines(const QString& xml)
{
    const std::optional<QList<Record>> services = readRecords(xml, QStringLiteral("e2service"));
    if (!services)
        return std::nullopt;
    QString lines;
    // Bouquets are written without looking at their flags; only channelLines filters.
    for (const Record& service : *services)
        lines += oneLine(service.value(QStringLiteral("e2servicereference"))) + QLatin1Char(';')
            + oneLine(displayName(service.value(QStringLiteral("e2servicename")))) + QLatin1Char('\n');
    return lines;
}

std::optional<QString> channelLines(const QString& xml)
{
    const std::optional<QList<Record>> services = readRecords(xml, QStringLiteral("e2service"));
    if (!services)
        return std::nullopt;
    QString lines;
    for (const Record& service : *services) {
        const QString reference = oneLine(service.value(QStringLiteral("e2servicereference")));
        const QString name = oneLine(displayName(service.value(QStringLiteral("e2servicename"))));
        // Flags come from the reference after oneLine, so for "1:512:…" the value is 512 and the
        // entry is skipped.
        const int flags = serviceFlags(reference);
        if (flags & kHiddenFlag)
            continue;
        // A marker's own reference carries its text and may not start with "1:6" (numbered
        // markers are 1:320:), so it is written in the form the list reads as a marker.
        if (flags & kMarkerFlag)
            lines += kMarkerLineReference + QLatin1Char(';') + name + QLatin1Char('\n');
        else
            lines += reference + QLatin1Char(';') + name + QStringLiteral(";\n");
    }
    return lines;
}

std::optional<bool> inStandby(const QString& xml)
{
    const std::optional<QString> value = firstElementText(xml, QStringLiteral("e2instandby"));
    if (!value)
        return std::nullopt;
    // Only "true", in any case, counts as standby; a reply without the element gives an empty text
    // and so false.
    return value->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> sessionId(const QString& xml)
{
    return firstElementText(xml, QStringLiteral("e2sessionid"));
}

std::optional<CurrentService> currentService(const QString& xml)
{
    const std::optional<QList<Record>> services = readRecords(xml, QStringLiteral("e2service"));
    if (!services)
        return std::nullopt;
    // A reply with no service gives an empty reference, which programMapReply answers with the
    // standby reply.
    if (services->isEmpty())
        return CurrentService{};
    const Record& service = services->first();
    CurrentService current;
    current.reference = service.value(QStringLiteral("e2servicereference"));
    if (current.reference == QLatin1String("N/A"))
        current.reference.clear();
    // Entities are decoded before the emphasis characters are removed, so an escaped U+0086 is
    // removed too.
    current.name = displayName(decodeLeftEntities(service.value(QStringLiteral("e2servicename"))));
    current.pmtPid = service.value(QStringLiteral("e2pmtpid"));
    current.videoPid = service.value(QStringLiteral("e2vpid"));
    current.audioPid = service.value(QStringLiteral("e2apid"));
    current.pcrPid = service.value(QStringLiteral("e2pcrpid"));
    return current;
}

std::optional<QList<AudioTrack>> audioTracks(const QString& xml)
{
    const std::optional<QList<Record>> records = readRecords(xml, QStringLiteral("e2audiotrack"));
    if (!records)
        return std::nullopt;
    QList<AudioTrack> tracks;
    for (const Record& record : *records)
        tracks.append({record.value(QStringLiteral("e2audiotrackpid")),
                       languageOf(record.value(QStringLiteral("e2audiotrackdescription")))});
    return tracks;
}

QString programMapReply(const CurrentService& service, const QList<AudioTrack>& tracks)
{
    const std::optional<unsigned> pmt = pidOf(service.pmtPid);
    // An empty reference or a PMT PID such as "N/A" or 9000 gives the standby reply, so nothing is
    // played.
    if (service.reference.isEmpty() || !pmt)
        return QString::fromLatin1(pmtreply::kStandbyProgramMapReply);
    // A PMT PID of 100 is written as "0064"; the program number is always 0000.
    std::string reply = "result=+okPMT(" + pmtreply::hex(*pmt, 4) + ")program_number=0000\n";
    if (const std::optional<unsigned> pcr = pidOf(service.pcrPid))
        reply += "PCR_PID=" + pmtreply::hex(*pcr, 4) + "\n";
    const auto addStream = [&reply](int type, unsigned pid) {
        reply += "stream_type=" + pmtreply::hex(static_cast<unsigned>(type), 2) + "\nelementary_PID="
            + pmtreply::hex(pid, 4) + "\n";
    };
    if (const std::optional<unsigned> video = pidOf(service.videoPid))
        addStream(pmtreply::kVideoMpeg2, *video);
    // When getaudiotracks listed nothing, the service's own e2apid is used as one track with no
    // language.
    QList<AudioTrack> audio = tracks;
    if (audio.isEmpty())
        audio.append({service.audioPid, {}});
    for (const AudioTrack& track : audio) {
        const std::optional<unsigned> pid = pidOf(track.pid);
        // Tracks whose PID is not a usable number get no stream line.
        if (!pid)
            continue;
        // Every track counts as one type: the player numbers all audio streams alike.
        addStream(pmtreply::kAudioMpeg2, *pid);
        if (!track.language.isEmpty())
            reply += pmtreply::languageDescriptorLine(track.language.toStdString());
    }
    return QString::fromStdString(reply);
}

std::optional<QString> nowEventText(const QString& serviceName, const QString& xml, const QTimeZone& zone)
{
    const std::optional<QList<Record>> events = readRecords(xml, QStringLiteral("e2event"));
    if (!events)
        return std::nullopt;
    // No event gives an empty text, not nothing: the reply was read, it just held no entry.
    if (events->isEmpty())
        return QString();
    const Record& event = events->first();
    const QString title = guideParagraph(event.value(QStringLiteral("e2eventtitle")));
    // A title of "N/A" or an id of "None" is the entry a box sends when the service has no guide
    // data.
    if (title.isEmpty() || title == QLatin1String("N/A") || event.value(QStringLiteral("e2eventid")) == QLatin1String("None"))
        return QString();

    QStringList lines{serviceName};
    bool startOk = false;
    bool durationOk = false;
    const qint64 start = event.value(QStringLiteral("e2eventstart")).toLongLong(&startOk);
    const qint64 duration = event.value(QStringLiteral("e2eventduration")).toLongLong(&durationOk);
    // With start 3600, duration 1800 and zone UTC the line reads "01:00 - 01:30 title"; if either
    // field fails to parse, only the title is shown.
    if (startOk && durationOk) {
        const auto clock = [&zone](qint64 seconds) {
            return QDateTime::fromSecsSinceEpoch(seconds, zone).toString(QStringLiteral("HH:mm"));
        };
        lines.append(clock(start) + QStringLiteral(" - ") + clock(start + duration) + QLatin1Char(' ') + title);
    } else {
        lines.append(title);
    }
    const QString description = guideParagraph(event.value(QStringLiteral("e2eventdescription")));
    const QString extended = guideParagraph(event.value(QStringLiteral("e2eventdescriptionextended")));
    if (!description.isEmpty())
        lines.append(description);
    // The extended text is added only when it differs, so a box repeating the description shows it
    // once.
    if (!extended.isEmpty() && extended != description)
        lines.append(extended);
    return lines.join(QLatin1Char('\n'));
}

} // namespace brisklet::enigma2
