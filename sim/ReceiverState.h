// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brisklet::sim {

struct AudioStream {
    std::uint16_t pid = 0;
    int streamType = 4;   // 4 MPEG-2 audio, 3 MPEG-1 audio, kAc3Audio
    std::string language; // three letters as the receiver writes them, e.g. "deu"; empty: none given
    // Enigma2: the track's text when the box names it by its component ("MPEG (Stereo)") rather
    // than by its language.
    std::string componentText{};
};

// AC-3 sound as DVB carries it: private data (stream type 6) marked by an AC-3 descriptor.
inline constexpr int kAc3Audio = 6;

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
    // Enigma2 only: the now event's short and long description ("\n" is the guide's line break);
    // without them the long description lists the later events of currentEvent.
    std::string shortDescription{};
    std::string longDescription{};
    // Enigma2 only: an IPTV service, played from this path of the simulator's streaming port
    // rather than by its reference; its reference is made from the path (setIptvPort).
    std::string iptvPath{};
    // Enigma2 only: the length of every event of the generated guide in minutes; 0: lengths
    // that vary from event to event.
    int guideEventMinutes = 0;
};

// A bouquet lists channels (by index into the channel table), marker lines and, on Enigma2,
// entries that are no channel of their own: spacers, hidden services, alternatives groups.
struct BouquetEntry {
    int channel = -1;   // -1 for a marker line or an entry listed by its reference
    std::string marker; // the marker's text
    std::string reference{};    // set: the entry's reference as listed, with `name`
    std::string name{};
    std::vector<int> members{}; // an alternatives group's channels; a zap plays the first
};

struct Bouquet {
    std::string reference;
    std::string name;
    std::vector<BouquetEntry> entries;
};

struct LineUp {
    std::vector<Bouquet> bouquets;
    std::vector<Channel> channels;
};

// The built-in line-up of an Enigma1 receiver.
LineUp enigma1LineUp();
// Enigma1's, and what real Enigma2 bouquets hold besides: a hidden entry, a spacer, markers of
// both kinds, names with '&' and umlauts, a name that starts the one before it, an alternatives
// group, a radio channel, an IPTV service and a channel with three audio tracks.
LineUp enigma2LineUp();

// A recording timer the receiver holds (/web/timerlist).
struct Timer {
    std::string serviceReference;
    std::string serviceName;
    int eventId = 0;
    std::string name;
    std::string description;
    long long begin = 0; // Unix seconds
    long long end = 0;
};

// The simulated receiver's state, shared by the server threads.
class ReceiverState {
public:
    ReceiverState(); // Enigma1's line-up, running, on the first channel
    explicit ReceiverState(LineUp lineUp);

    // IPTV services name their address on the simulator's own streaming port.
    void setIptvPort(int port);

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

    // Enigma2: the MAC address /web/about gives as e2lanmac, as the box writes it; nothing
    // leaves the element out.
    void setLanMac(std::optional<std::string> mac);
    std::optional<std::string> lanMac() const;

    // The receiver's clock in Unix seconds, which its guide follows: the system's unless set
    // (a test's own clock; called from the server threads).
    void setClock(std::function<long long()> clock);
    long long now() const;

    // Adds the timer unless one of the same service overlaps it; false then, with that one's name.
    bool addTimer(const Timer& timer, std::string& conflict);
    std::vector<Timer> timers() const;

private:
    mutable std::mutex mutex_;
    std::function<long long()> clock_;
    std::vector<Timer> timers_;
    std::vector<Bouquet> bouquets_;
    std::vector<Channel> channels_;
    int current_ = 0;
    bool standby_ = false;
    std::uint64_t generation_ = 0;
    std::optional<std::string> guideReply_;
    std::optional<std::string> channelReply_;
    std::optional<std::string> programMapReply_;
    std::optional<std::string> lanMac_;
};

} // namespace brisklet::sim
