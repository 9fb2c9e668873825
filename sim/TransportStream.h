// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "sim/ReceiverState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace brisklet::sim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kPacketSize = 188;
inline constexpr std::uint8_t kSyncByte = 0x47;

// The CRC that closes every PSI section (CRC-32/MPEG-2: no reflection, no final xor).
std::uint32_t mpegCrc32(std::span<const std::uint8_t> data);

// Complete sections, CRC included.
Bytes patSection(std::uint16_t transportStreamId, std::uint16_t programNumber, std::uint16_t pmtPid);
Bytes pmtSection(const Channel& channel);

// One packet with PUSI set that carries the section after a zero pointer field.
Bytes sectionPacket(std::uint16_t pid, std::span<const std::uint8_t> section, std::uint8_t continuityCounter);

// The transport stream id written in a channel's reference (its fifth field, hex); 1 when it has none.
std::uint16_t transportStreamIdOf(const std::string& reference);

// The elementary streams of a recorded single-program transport stream, in packet order,
// with their PCRs and the length of one loop.
class TransportClip {
public:
    enum class Role : std::uint8_t { Video, Audio };

    struct Packet {
        Role role;
        int track;                    // audio track index; 0 for video
        std::array<std::uint8_t, kPacketSize> bytes;
    };

    // Reads PAT and PMT to find the video stream and the audio tracks; throws std::runtime_error
    // when the bytes are no such stream.
    static TransportClip parse(std::span<const std::uint8_t> ts);

    const std::vector<Packet>& packets() const { return packets_; }
    int audioTracks() const { return audioTracks_; }
    std::uint16_t sourcePcrPid() const { return pcrPid_; }
    // Time from the start of one loop to the start of the next, 90 kHz ticks.
    std::int64_t loopDuration() const { return loopDuration_; }
    // The first PCR base of the clip, 90 kHz ticks.
    std::int64_t firstPcr() const { return firstPcr_; }

private:
    std::vector<Packet> packets_;
    int audioTracks_ = 0;
    std::uint16_t pcrPid_ = 0;
    std::int64_t loopDuration_ = 0;
    std::int64_t firstPcr_ = 0;
};

// The endless stream of one channel: the clip looped, its streams moved to the channel's PIDs,
// PAT and PMT of the channel's own, timestamps running on from loop to loop.
class ChannelStream {
public:
    struct Burst {
        Bytes packets;          // whole packets
        std::int64_t due = 0;   // when to send them: 90 kHz ticks of stream time since the first burst
    };

    ChannelStream(const TransportClip& clip, const Channel& channel);

    // The packets from one PCR to the next.
    Burst next();

private:
    void append(Bytes& out, std::array<std::uint8_t, kPacketSize> packet, std::uint16_t pid);
    void appendTables(Bytes& out);
    void appendPcrOnly(Bytes& out, const std::array<std::uint8_t, kPacketSize>& carrier);

    const TransportClip& clip_;
    Channel channel_;
    Bytes pat_;
    Bytes pmt_;
    std::size_t position_ = 0;
    std::int64_t loop_ = 0;
    std::int64_t lastTables_ = -1;
    std::map<std::uint16_t, std::uint8_t> continuity_;
};

} // namespace brisklet::sim
