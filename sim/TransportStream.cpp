// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/TransportStream.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace brisklet::sim {

namespace {

using PacketBytes = std::array<std::uint8_t, kPacketSize>;

// Writers reduce every time modulo this, so times moved forward by whole loops wrap the way a real
// stream's clocks do.
constexpr std::int64_t kTimestampWrap = std::int64_t{1} << 33; // PTS, DTS and PCR base are 33 bits
// Tables go out with the first burst at least 40 ms after the last ones: with the clip's PCRs
// 80 ms apart that is every burst, and no gap exceeds the 100 ms a receiver keeps to.
constexpr std::int64_t kTablesGap = 3600;

// The 13-bit PID is the low five bits of byte 1 followed by byte 2; for example, 0x41 0x00 gives
// 0x100.
std::uint16_t pidOf(std::span<const std::uint8_t> packet)
{
    return static_cast<std::uint16_t>(((packet[1] & 0x1f) << 8) | packet[2]);
}

// Byte 1 bit 0x40 is payload_unit_start. Byte 3 bits 0x20 and 0x10 are the two halves of
// adaptation_field_control.
bool startsUnit(std::span<const std::uint8_t> packet) { return (packet[1] & 0x40) != 0; }
bool hasAdaptation(std::span<const std::uint8_t> packet) { return (packet[3] & 0x20) != 0; }
bool hasPayload(std::span<const std::uint8_t> packet) { return (packet[3] & 0x10) != 0; }

// Where the payload begins; kPacketSize when there is none.
std::size_t payloadOffset(std::span<const std::uint8_t> packet)
{
    // The adaptation field length at byte 4 counts the bytes after itself, so the payload starts
    // at 5 + length: a length of 7 gives 12. The clamp turns an oversized length into "no payload"
    // rather than an offset past the packet.
    if (!hasPayload(packet))
        return kPacketSize;
    const std::size_t offset = hasAdaptation(packet) ? 5u + packet[4] : 4u;
    return std::min(offset, kPacketSize);
}

// Where the PCR stands in the adaptation field, if the packet carries one.
std::optional<std::size_t> pcrOffset(std::span<const std::uint8_t> packet)
{
    // A length of at least 7 covers the flags byte and the six PCR bytes. The 0x10 flag at byte 5
    // marks a PCR, which then starts right after the flags at byte 6.
    if (!hasAdaptation(packet) || packet[4] < 7 || (packet[5] & 0x10) == 0)
        return std::nullopt;
    return 6;
}

// The 33-bit base fills four bytes and the top bit of the fifth. The other bits of that byte are
// reserved bits and the 9-bit extension, which this ignores.
std::int64_t readPcrBase(std::span<const std::uint8_t> packet, std::size_t at)
{
    const auto* b = packet.data() + at;
    return (std::int64_t{b[0]} << 25) | (b[1] << 17) | (b[2] << 9) | (b[3] << 1) | (b[4] >> 7);
}

void writePcrBase(std::span<std::uint8_t> packet, std::size_t at, std::int64_t base)
{
    auto* b = packet.data() + at;
    base %= kTimestampWrap;
    b[0] = static_cast<std::uint8_t>(base >> 25);
    b[1] = static_cast<std::uint8_t>(base >> 17);
    b[2] = static_cast<std::uint8_t>(base >> 9);
    b[3] = static_cast<std::uint8_t>(base >> 1);
    b[4] = static_cast<std::uint8_t>(((base & 1) << 7) | (b[4] & 0x7f)); // reserved bits and extension stay
}

// A PES timestamp packs 3 bits into bits 3..1 of byte 0 and 15 bits each into bytes 1–2 and 3–4.
// The marker bit that ends each group is dropped.
std::int64_t readTimestamp(const std::uint8_t* b)
{
    return (std::int64_t{(b[0] >> 1) & 0x07} << 30) | (b[1] << 22) | ((b[2] >> 1) << 15) | (b[3] << 7) | (b[4] >> 1);
}

// Keeps the high nibble of byte 0, the PTS/DTS prefix, and sets all three marker bits to 1.
void writeTimestamp(std::uint8_t* b, std::int64_t ts)
{
    ts %= kTimestampWrap;
    b[0] = static_cast<std::uint8_t>((b[0] & 0xf0) | ((ts >> 29) & 0x0e) | 1);
    b[1] = static_cast<std::uint8_t>(ts >> 22);
    b[2] = static_cast<std::uint8_t>(((ts >> 14) & 0xfe) | 1);
    b[3] = static_cast<std::uint8_t>(ts >> 7);
    b[4] = static_cast<std::uint8_t>(((ts << 1) & 0xfe) | 1);
}

// PTS and DTS of a PES header that starts in this packet: {offset of PTS, offset of DTS or 0}.
std::pair<std::size_t, std::size_t> timestampOffsets(std::span<const std::uint8_t> packet)
{
    // Only a packet that starts a unit can hold a PES header. 19 bytes must fit to read the fixed
    // header, the PTS and the DTS, starting with the 00 00 01 start code. An offset of 0 means
    // "absent", since byte 0 is always the sync byte.
    if (!startsUnit(packet))
        return {0, 0};
    const std::size_t o = payloadOffset(packet);
    if (o + 19 > kPacketSize || packet[o] != 0 || packet[o + 1] != 0 || packet[o + 2] != 1)
        return {0, 0};
    const std::uint8_t streamId = packet[o + 3];
    if (streamId < 0xc0 || streamId > 0xef) // only audio and video streams have the optional header
        return {0, 0};
    // PTS_DTS_flags: 2 means PTS only, 3 means PTS followed five bytes later by DTS; any other
    // value means no timestamps.
    const int flags = packet[o + 7] >> 6;
    if (flags == 2)
        return {o + 9, 0};
    if (flags == 3)
        return {o + 9, o + 14};
    return {0, 0};
}

// Moves PCR, PTS and DTS forward by the same amount, so loop n plays straight after loop n−1. The
// first loop passes 0 and stays untouched.
void shiftTimes(PacketBytes& packet, std::int64_t by)
{
    if (by == 0)
        return;
    if (const auto at = pcrOffset(packet))
        writePcrBase(packet, *at, readPcrBase(packet, *at) + by);
    const auto [pts, dts] = timestampOffsets(packet);
    if (pts != 0)
        writeTimestamp(packet.data() + pts, readTimestamp(packet.data() + pts) + by);
    if (dts != 0)
        writeTimestamp(packet.data() + dts, readTimestamp(packet.data() + dts) + by);
}

void putU16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Fills in section_length and appends the CRC.
void closeSection(Bytes& section)
{
    const std::size_t length = section.size() - 3 + 4;
    section[1] = static_cast<std::uint8_t>(0xb0 | (length >> 8));
    section[2] = static_cast<std::uint8_t>(length);
    const std::uint32_t crc = mpegCrc32(section);
    for (int shift = 24; shift >= 0; shift -= 8)
        section.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// The section payload of a PSI packet, from its table id to its CRC.
std::span<const std::uint8_t> sectionIn(std::span<const std::uint8_t> packet)
{
    // The pointer field says how many bytes to skip before the section starts. The section's total
    // length is its 12-bit section_length plus 3. A section that runs past this packet is rejected
    // rather than read across packets. So is one shorter than 12 bytes, because parse reads the
    // PMT up to byte 11.
    std::size_t o = payloadOffset(packet);
    if (o >= kPacketSize)
        throw std::runtime_error("stream clip: empty table packet");
    o += 1 + packet[o]; // pointer field
    if (o + 3 > kPacketSize)
        throw std::runtime_error("stream clip: table outside its packet");
    const std::size_t length = 3u + (((packet[o + 1] & 0x0f) << 8) | packet[o + 2]);
    if (o + length > kPacketSize || length < 12)
        throw std::runtime_error("stream clip: table longer than one packet");
    return packet.subspan(o, length);
}

} // namespace

// MSB-first with polynomial 0x04c11db7, starting from all ones and with no final xor.
std::uint32_t mpegCrc32(std::span<const std::uint8_t> data)
{
    std::uint32_t crc = 0xffffffff;
    for (const std::uint8_t byte : data) {
        crc ^= std::uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04c11db7 : crc << 1;
    }
    return crc;
}

// Table id 0 and a single program entry. 0xe000 sets the three reserved bits above the 13-bit PID.
Bytes patSection(std::uint16_t transportStreamId, std::uint16_t programNumber, std::uint16_t pmtPid)
{
    Bytes s{0x00, 0, 0};
    putU16(s, transportStreamId);
    s.insert(s.end(), {0xc1, 0x00, 0x00}); // version 0, current; section 0 of 0
    putU16(s, programNumber);
    putU16(s, 0xe000u | pmtPid);
    closeSection(s);
    return s;
}

// Table id 2, with the service id as program number. Each elementary stream entry is its type, its
// PID and the length of its descriptors. A language is cut or padded to three characters, so "de"
// becomes "de ".
Bytes pmtSection(const Channel& channel)
{
    Bytes s{0x02, 0, 0};
    putU16(s, channel.serviceId);
    s.insert(s.end(), {0xc1, 0x00, 0x00});
    putU16(s, 0xe000u | channel.pcrPid);
    putU16(s, 0xf000); // no program descriptors
    if (channel.videoPid != 0) { // a radio channel has none
        s.push_back(0x02); // MPEG-2 video
        putU16(s, 0xe000u | channel.videoPid);
        putU16(s, 0xf000);
    }
    for (const AudioStream& audio : channel.audio) {
        Bytes descriptors;
        if (audio.streamType == kAc3Audio)
            descriptors.insert(descriptors.end(), {0x6a, 0x01, 0x00}); // AC-3 descriptor, no optional fields
        if (!audio.language.empty()) {
            std::string code = audio.language.substr(0, 3);
            code.resize(3, ' ');
            descriptors.insert(descriptors.end(), {0x0a, 0x04}); // ISO 639 language descriptor
            descriptors.insert(descriptors.end(), code.begin(), code.end());
            descriptors.push_back(0x00); // undefined audio type: an ordinary programme sound track
        }
        s.push_back(static_cast<std::uint8_t>(audio.streamType));
        putU16(s, 0xe000u | audio.pid);
        // ES_info_length carries the reserved bits 0xf000 over the byte count of the descriptors
        // built above.
        putU16(s, static_cast<std::uint16_t>(0xf000u | descriptors.size()));
        s.insert(s.end(), descriptors.begin(), descriptors.end());
    }
    closeSection(s);
    return s;
}

// The section must fit after the 4 header bytes and the pointer field, which leaves 183 bytes; the
// rest of the packet stays 0xff stuffing. 0x40 sets payload_unit_start and 0x10 means payload
// only.
Bytes sectionPacket(std::uint16_t pid, std::span<const std::uint8_t> section, std::uint8_t continuityCounter)
{
    if (section.size() > kPacketSize - 5)
        throw std::length_error("table does not fit one packet");
    Bytes p(kPacketSize, 0xff);
    p[0] = kSyncByte;
    p[1] = static_cast<std::uint8_t>(0x40 | (pid >> 8));
    p[2] = static_cast<std::uint8_t>(pid);
    p[3] = static_cast<std::uint8_t>(0x10 | (continuityCounter & 0x0f));
    p[4] = 0x00; // pointer field
    std::copy(section.begin(), section.end(), p.begin() + 5);
    return p;
}

// Skips four colons and reads the fifth field as hex: "1:0:1:6DCA:44D:1:C00000:0:0:0:" gives
// "44D", that is 0x44d. Fewer fields, an empty or non-hex field, trailing characters or a value
// above 0xffff all give 1.
std::uint16_t transportStreamIdOf(const std::string& reference)
{
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        start = reference.find(':', start);
        if (start == std::string::npos)
            return 1;
        ++start;
    }
    const std::size_t end = reference.find(':', start);
    try {
        std::size_t used = 0;
        const unsigned long id = std::stoul(reference.substr(start, end - start), &used, 16);
        if (used == end - start && id <= 0xffff)
            return static_cast<std::uint16_t>(id);
    } catch (const std::exception&) {
    }
    return 1;
}

// Every packet must hold the sync byte. The PAT is the first unit-start packet on PID 0; its
// program entries run from byte 8 to the CRC, four bytes each, and the first nonzero program
// number names the PMT.
TransportClip TransportClip::parse(std::span<const std::uint8_t> ts)
{
    if (ts.empty() || ts.size() % kPacketSize != 0)
        throw std::runtime_error("stream clip: not whole transport packets");
    const std::size_t count = ts.size() / kPacketSize;
    auto packetAt = [&](std::size_t i) { return ts.subspan(i * kPacketSize, kPacketSize); };
    for (std::size_t i = 0; i < count; ++i) {
        if (packetAt(i)[0] != kSyncByte)
            throw std::runtime_error("stream clip: lost packet sync");
    }

    auto firstTable = [&](std::uint16_t pid) -> std::span<const std::uint8_t> {
        for (std::size_t i = 0; i < count; ++i) {
            if (pidOf(packetAt(i)) == pid && startsUnit(packetAt(i)))
                return sectionIn(packetAt(i));
        }
        throw std::runtime_error("stream clip: a table is missing");
    };

    const auto pat = firstTable(0);
    std::optional<std::uint16_t> pmtPid;
    for (std::size_t at = 8; at + 4 <= pat.size() - 4 && !pmtPid; at += 4) {
        if (((pat[at] << 8) | pat[at + 1]) != 0) // program 0 points at the network table
            pmtPid = static_cast<std::uint16_t>(((pat[at + 2] & 0x1f) << 8) | pat[at + 3]);
    }
    if (!pmtPid)
        throw std::runtime_error("stream clip: no program");
    const auto pmt = firstTable(*pmtPid);

    TransportClip clip;
    // In the PMT, the PCR PID is at bytes 8–9. The program descriptors, whose length is at bytes
    // 10–11, are skipped, and each stream entry takes 5 bytes plus its ES_info_length.
    clip.pcrPid_ = static_cast<std::uint16_t>(((pmt[8] & 0x1f) << 8) | pmt[9]);
    std::map<std::uint16_t, std::pair<Role, int>> roles;
    bool hasVideo = false;
    std::size_t at = 12u + (((pmt[10] & 0x0f) << 8) | pmt[11]);
    const std::size_t end = pmt.size() - 4;
    while (at + 5 <= end) {
        const std::uint8_t type = pmt[at];
        const auto pid = static_cast<std::uint16_t>(((pmt[at + 1] & 0x1f) << 8) | pmt[at + 2]);
        // Only the first MPEG-2 video stream is kept. Types 0x03 and 0x04, MPEG audio, become
        // tracks numbered in PMT order. Packets on any other PID are dropped in the loop below.
        if (type == 0x02 && !hasVideo) {
            roles[pid] = {Role::Video, 0};
            hasVideo = true;
        }
        else if (type == 0x03 || type == 0x04)
            roles[pid] = {Role::Audio, clip.audioTracks_++};
        at += 5u + (((pmt[at + 3] & 0x0f) << 8) | pmt[at + 4]);
    }
    if (!hasVideo || clip.audioTracks_ == 0)
        throw std::runtime_error("stream clip: needs MPEG-2 video and MPEG audio");

    std::vector<std::int64_t> videoPts;
    std::optional<std::int64_t> firstPcr;
    for (std::size_t i = 0; i < count; ++i) {
        const auto source = packetAt(i);
        const auto role = roles.find(pidOf(source));
        if (role == roles.end())
            continue;
        PacketBytes bytes{};
        std::copy(source.begin(), source.end(), bytes.begin());
        clip.packets_.push_back({role->second.first, role->second.second, bytes});
        // The PCR is only looked for among packets that were kept, so a PCR PID that carries
        // neither the video nor an audio track ends in "no PCR".
        if (pidOf(source) == clip.pcrPid_) {
            if (const auto pcr = pcrOffset(source); pcr && !firstPcr)
                firstPcr = readPcrBase(source, *pcr);
        }
        if (role->second.first == Role::Video) {
            if (const auto pts = timestampOffsets(source).first; pts != 0)
                videoPts.push_back(readTimestamp(source.data() + pts));
        }
    }
    if (!firstPcr)
        throw std::runtime_error("stream clip: no PCR");
    // Sorting and deduplicating keep the gaps positive even when frames are not stored in
    // presentation order. For example, PTS 1000, 4600 and 8200 give a frame of 3600 and a loop of
    // 8200 − 1000 + 3600 = 10800.
    std::sort(videoPts.begin(), videoPts.end());
    videoPts.erase(std::unique(videoPts.begin(), videoPts.end()), videoPts.end());
    if (videoPts.size() < 2)
        throw std::runtime_error("stream clip: too few video frames");
    std::int64_t frame = videoPts[1] - videoPts[0];
    for (std::size_t i = 2; i < videoPts.size(); ++i)
        frame = std::min(frame, videoPts[i] - videoPts[i - 1]);
    clip.firstPcr_ = *firstPcr;
    clip.loopDuration_ = videoPts.back() - videoPts.front() + frame;
    return clip;
}

// Builds PAT and PMT once. Only a reference to the clip is kept, so the clip must outlive the
// stream.
ChannelStream::ChannelStream(const TransportClip& clip, const Channel& channel)
    : clip_(clip),
      channel_(channel),
      pat_(patSection(transportStreamIdOf(channel.reference), channel.serviceId, channel.pmtPid)),
      pmt_(pmtSection(channel))
{
}

// Walks from position_, wrapping to 0 and counting loop_ at the end of the clip. The first PCR
// packet sets due, and the next one stops the walk untaken, so it opens the following burst. parse
// saw a kept PCR, so the walk always ends. Example: loop 1, loopDuration 10800 and PCR firstPcr +
// 7200 give due 18000.
ChannelStream::Burst ChannelStream::next()
{
    const auto& packets = clip_.packets();
    std::vector<std::pair<std::size_t, std::int64_t>> taken; // packet index, its loop
    std::optional<std::int64_t> due;
    for (;;) {
        if (position_ == packets.size()) {
            position_ = 0;
            ++loop_;
        }
        const PacketBytes& packet = packets[position_].bytes;
        if (pidOf(packet) == clip_.sourcePcrPid()) {
            if (const auto at = pcrOffset(packet)) {
                if (due)
                    break;
                due = loop_ * clip_.loopDuration() + readPcrBase(packet, *at) - clip_.firstPcr();
            }
        }
        // Each packet's own loop is recorded, because one burst can straddle the wrap and its
        // packets then need different shifts.
        taken.emplace_back(position_, loop_);
        ++position_;
    }

    Burst burst;
    burst.due = *due;
    // The first burst always carries tables, because lastTables_ starts at −1.
    if (lastTables_ < 0 || burst.due - lastTables_ >= kTablesGap) {
        appendTables(burst.packets);
        lastTables_ = burst.due;
    }
    for (const auto& [index, loop] : taken) {
        const TransportClip::Packet& source = packets[index];
        PacketBytes packet = source.bytes;
        shiftTimes(packet, loop * clip_.loopDuration());
        std::vector<std::uint16_t> targets;
        if (source.role == TransportClip::Role::Video) {
            if (channel_.videoPid != 0)
                targets.push_back(channel_.videoPid);
        } else {
            // Channel audio i takes clip track i modulo the track count. With 2 clip tracks and 3
            // channel tracks, channel audio 0 and 2 come from track 0 and audio 1 from track 1.
            for (std::size_t i = 0; i < channel_.audio.size(); ++i) {
                if (static_cast<int>(i) % clip_.audioTracks() == source.track)
                    targets.push_back(channel_.audio[i].pid);
            }
        }
        const bool carriesPcr = pidOf(packet) == clip_.sourcePcrPid() && pcrOffset(packet).has_value();
        // When none of the targets is the channel's PCR PID, the clock is sent on its own packet
        // so that PID still carries it.
        if (carriesPcr && std::find(targets.begin(), targets.end(), channel_.pcrPid) == targets.end())
            appendPcrOnly(burst.packets, packet);
        for (const std::uint16_t pid : targets)
            append(burst.packets, packet, pid);
    }
    return burst;
}

// Rewrites the PID and keeps the top three flag bits of byte 1. The packet arrives by value, so
// each target gets its own copy. Counters start at 0 for each PID in continuity_.
void ChannelStream::append(Bytes& out, PacketBytes packet, std::uint16_t pid)
{
    packet[1] = static_cast<std::uint8_t>((packet[1] & 0xe0) | (pid >> 8));
    packet[2] = static_cast<std::uint8_t>(pid);
    std::uint8_t& next = continuity_[pid];
    // The counter counts packets with payload; one without repeats the last value.
    const std::uint8_t counter = hasPayload(packet) ? next : static_cast<std::uint8_t>((next + 15) & 0x0f);
    if (hasPayload(packet))
        next = static_cast<std::uint8_t>((next + 1) & 0x0f);
    packet[3] = static_cast<std::uint8_t>((packet[3] & 0xf0) | counter);
    out.insert(out.end(), packet.begin(), packet.end());
}

// The counter 0 given to sectionPacket is replaced by append with the per-PID counter, so repeated
// tables count on from one burst to the next.
void ChannelStream::appendTables(Bytes& out)
{
    for (const auto& [pid, section] : {std::pair{std::uint16_t{0}, &pat_}, std::pair{channel_.pmtPid, &pmt_}}) {
        const Bytes packet = sectionPacket(pid, *section, 0);
        PacketBytes bytes{};
        std::copy(packet.begin(), packet.end(), bytes.begin());
        append(out, bytes, pid);
    }
}

// An adaptation field fills the whole packet: 183 bytes with only the PCR flag. The six PCR bytes
// come from the carrier, which is already shifted. With no payload, append repeats the previous
// counter.
void ChannelStream::appendPcrOnly(Bytes& out, const PacketBytes& carrier)
{
    PacketBytes packet{};
    packet.fill(0xff);
    packet[0] = kSyncByte;
    packet[3] = 0x20; // adaptation field only
    packet[4] = kPacketSize - 5;
    packet[5] = 0x10; // PCR present
    std::copy(carrier.begin() + 6, carrier.begin() + 12, packet.begin() + 6);
    append(out, packet, channel_.pcrPid);
}

} // namespace brisklet::sim
