// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brisklet::sim {

struct AudioStream {
    std::uint16_t pid = 0;
    int streamType = 4;   // 4 MPEG-2 audio, 3 MPEG-1 audio
    std::string language; // three letters as the receiver writes them, e.g. "deu"
};

struct Channel {
    std::string reference; // "1:0:1:6dca:44d:1:c00000:0:0:0:"
    std::string name;
    std::string provider;
    std::string position;  // orbital position, e.g. "19.2E"
    std::uint16_t serviceId = 0;
    std::uint16_t pmtPid = 0;
    std::uint16_t videoPid = 0;
    std::uint16_t pcrPid = 0;
    std::vector<AudioStream> audio;
    std::optional<std::string> currentEvent; // guide entry; none means "No EPG available"
};

// A bouquet lists channels (by index into the channel table) and marker lines.
struct BouquetEntry {
    int channel = -1;   // -1 for a marker line
    std::string marker; // the marker's text
};

struct Bouquet {
    std::string reference;
    std::string name;
    std::vector<BouquetEntry> entries;
};

// The simulated receiver's state, shared by the server threads.
class ReceiverState {
public:
    ReceiverState(); // the built-in line-up, running, on the first channel

    std::vector<Bouquet> bouquets() const;
    std::vector<Channel> channels() const;

    // The channel shown now; nothing in standby.
    std::optional<Channel> currentChannel() const;
    // The channel tuned last, also in standby.
    Channel lastChannel() const;

    // Switches to the channel with this reference; false when there is none.
    bool zapTo(const std::string& reference);

    bool inStandby() const;
    void setStandby(bool standby);

    // Grows at every zap and power change; a stream serving an older value closes.
    std::uint64_t streamGeneration() const;

    // Raw replies served instead of the guide page, the channel answer or the program map
    // until cleared, so a test can send exactly the bytes it needs.
    void setGuideReply(std::optional<std::string> raw);
    std::optional<std::string> guideReply() const;
    void setChannelReply(std::optional<std::string> raw);
    std::optional<std::string> channelReply() const;
    void setProgramMapReply(std::optional<std::string> raw);
    std::optional<std::string> programMapReply() const;

private:
    mutable std::mutex mutex_;
    std::vector<Bouquet> bouquets_;
    std::vector<Channel> channels_;
    int current_ = 0;
    bool standby_ = false;
    std::uint64_t generation_ = 0;
    std::optional<std::string> guideReply_;
    std::optional<std::string> channelReply_;
    std::optional<std::string> programMapReply_;
};

} // namespace brisklet::sim
