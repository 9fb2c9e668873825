// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/ReceiverState.h"
#include "sim/StreamClip.h"
#include "sim/StreamServer.h"
#include "sim/TransportStream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brisklet::sim {
namespace {

using namespace std::chrono_literals;

// --- reading transport packets ---------------------------------------------------------------

std::uint16_t pidOf(const std::uint8_t* p) { return static_cast<std::uint16_t>(((p[1] & 0x1f) << 8) | p[2]); }
// Payload-unit-start flag: set on the packet where a PES packet or PSI section begins.
bool startsUnit(const std::uint8_t* p) { return (p[1] & 0x40) != 0; }
bool hasPayload(const std::uint8_t* p) { return (p[3] & 0x10) != 0; }
// With an adaptation field, the payload follows the 4-byte header, the length byte and the field
// itself. For example, p[4] = 7 puts the payload at offset 12.
std::size_t payloadAt(const std::uint8_t* p) { return (p[3] & 0x20) ? 5u + p[4] : 4u; }

std::optional<std::int64_t> pcrOf(const std::uint8_t* p)
{
    // A PCR needs an adaptation field at least 7 bytes long (flags plus six PCR bytes) with the
    // PCR flag set.
    if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10))
        return std::nullopt;
    // Keeps only the 33-bit base from bytes 6 to 10 and drops the 9-bit extension.
    return (std::int64_t{p[6]} << 25) | (p[7] << 17) | (p[8] << 9) | (p[9] << 1) | (p[10] >> 7);
}

std::int64_t timestampAt(const std::uint8_t* b)
{
    // Assembles a 33-bit PTS/DTS from five bytes, skipping the marker bits. For example, bytes 01
    // 00 03 00 01 give 1 << 15 = 32768.
    return (std::int64_t{(b[0] >> 1) & 7} << 30) | (b[1] << 22) | ((b[2] >> 1) << 15) | (b[3] << 7) | (b[4] >> 1);
}

// Decoding time stamp of a PES header starting in the packet (its PTS when it has no DTS).
std::optional<std::int64_t> decodeTimeOf(const std::uint8_t* p)
{
    if (!startsUnit(p) || !hasPayload(p))
        return std::nullopt;
    const std::uint8_t* pes = p + payloadAt(p);
    // Packets whose payload does not begin with the 00 00 01 start code, such as table packets,
    // have no time stamp.
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1)
        return std::nullopt;
    // The top two bits of PES byte 7 say which stamps follow. With both present the DTS sits after
    // the 5-byte PTS, at offset 14.
    const int flags = pes[7] >> 6;
    if (flags == 3)
        return timestampAt(pes + 14);
    if (flags == 2)
        return timestampAt(pes + 9);
    return std::nullopt;
}

// The section a PSI packet carries, CRC included.
Bytes sectionOf(const std::uint8_t* p)
{
    // The payload begins with a pointer field; the section starts after it plus the bytes it
    // skips. With no adaptation field and pointer 0, the section is at offset 5.
    const std::size_t at = payloadAt(p) + 1 + p[payloadAt(p)];
    // The 12-bit section length counts the bytes after itself, so 3 is added for the header. A
    // length of 13 gives the 16-byte PAT checked below.
    const std::size_t length = 3u + (((p[at + 1] & 0x0f) << 8) | p[at + 2]);
    // Sections that run into the next packet are not reassembled; they come back empty.
    if (at + length > kPacketSize)
        return {};
    return Bytes(p + at, p + at + length);
}

// Decoded PMT contents. Equality compares every field, including stream order, so a reordered
// stream list counts as different.
struct ProgramTable {
    std::uint16_t programNumber = 0;
    std::uint16_t pcrPid = 0;
    std::vector<std::tuple<int, std::uint16_t, std::string>> streams; // type, PID, language
};

ProgramTable readPmt(const Bytes& s)
{
    ProgramTable table;
    table.programNumber = static_cast<std::uint16_t>((s[3] << 8) | s[4]);
    table.pcrPid = static_cast<std::uint16_t>(((s[8] & 0x1f) << 8) | s[9]);
    // Skips the fixed header and the program-level descriptors whose length is in bytes 10 and 11.
    std::size_t at = 12u + (((s[10] & 0x0f) << 8) | s[11]);
    // Each stream entry is 5 bytes plus its descriptors. The last 4 bytes are the CRC and are
    // never read as an entry.
    while (at + 5 <= s.size() - 4) {
        const std::size_t infoLength = ((s[at + 3] & 0x0f) << 8) | s[at + 4];
        std::string language;
        // Walks the entry's descriptors by their length bytes. A language descriptor (tag 0x0a)
        // with at least 3 bytes supplies the code, and a later one overwrites an earlier one.
        for (std::size_t d = at + 5; d + 2 <= at + 5 + infoLength; d += 2u + s[d + 1]) {
            if (s[d] == 0x0a && s[d + 1] >= 3)
                language.assign(s.begin() + static_cast<long>(d) + 2, s.begin() + static_cast<long>(d) + 5);
        }
        table.streams.emplace_back(s[at], static_cast<std::uint16_t>(((s[at + 1] & 0x1f) << 8) | s[at + 2]), language);
        at += 5 + infoLength;
    }
    return table;
}

// What a channel's PMT must say.
ProgramTable expectedPmt(const Channel& channel)
{
    // Video always comes first with stream type 2 and no language, followed by the audio streams
    // in the channel's order.
    ProgramTable table{channel.serviceId, channel.pcrPid, {{2, channel.videoPid, ""}}};
    for (const AudioStream& audio : channel.audio)
        table.streams.emplace_back(audio.streamType, audio.pid, audio.language);
    return table;
}

bool operator==(const ProgramTable& a, const ProgramTable& b)
{
    return a.programNumber == b.programNumber && a.pcrPid == b.pcrPid && a.streams == b.streams;
}

// googletest uses this to print ProgramTable values in failure messages.
void PrintTo(const ProgramTable& t, std::ostream* out)
{
    *out << "program " << t.programNumber << " PCR " << t.pcrPid << " streams";
    for (const auto& [type, pid, language] : t.streams)
        *out << " (" << type << ", " << pid << ", '" << language << "')";
}

Channel channelNamed(const ReceiverState& state, const std::string& name)
{
    for (const Channel& channel : state.channels()) {
        if (channel.name == name)
            return channel;
    }
    // Throwing makes a misspelled name fail the test instead of carrying on with an empty channel.
    throw std::runtime_error("no channel " + name);
}

// --- a client of the streaming port -----------------------------------------------------------

class StreamClient {
public:
    StreamClient(int port, const std::string& target)
    {
        // SOCK_CLOEXEC keeps the socket out of any process the test starts.
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the streaming port");
        // The request is written by hand so the exact target, commas included, reaches the server
        // unencoded.
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
        ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
    }
    ~StreamClient() { ::close(socket_); }

    // Reads until `enough` says so, the server closes, or the time is up.
    template <typename Enough>
    bool readUntil(Enough enough, std::chrono::milliseconds timeout = 5s)
    {
        // One deadline covers the whole wait, so repeated polls cannot stretch it.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!enough()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The predicate is checked first, so data already received satisfies it even after the
            // server has closed or time has run out.
            if (left <= 0ms || closed_)
                return false;
            pollfd p{socket_, POLLIN, 0};
            // A poll timeout or error just loops back to recompute the time left, and ends there
            // once the deadline has passed.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[16384];
            const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
            // Both end of stream and a receive error mark the connection closed; the flag never
            // resets.
            if (got <= 0)
                closed_ = true;
            else
                received_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    // The response head, then whole packets.
    bool readPackets(std::size_t count)
    {
        return readUntil([&] {
            const std::size_t head = received_.find("\r\n\r\n");
            // Needs the end of the response head plus count whole packets after it. For example,
            // 400 packets need 400 * kPacketSize bytes beyond the blank line.
            return head != std::string::npos && received_.size() >= head + 4 + count * kPacketSize;
        });
    }

    // True when the server ends the connection within the time.
    bool waitForEnd(std::chrono::milliseconds timeout)
    {
        // The predicate never holds, so this runs until the server closes or the timeout expires.
        readUntil([] { return false; }, timeout);
        return closed_;
    }

    const std::string& received() const { return received_; }
    // Only meaningful once the head terminator has been received, as readPackets ensures.
    std::string head() const { return received_.substr(0, received_.find("\r\n\r\n") + 4); }
    const std::uint8_t* packet(std::size_t i) const
    {
        // Recomputes the head on every call. Packet i must already be fully received.
        return reinterpret_cast<const std::uint8_t*>(received_.data()) + head().size() + i * kPacketSize;
    }

private:
    int socket_ = -1;
    std::string received_;
    bool closed_ = false;
};

// --- the transport stream itself --------------------------------------------------------------

TEST(TransportStreamTest, crcIsTheMpegCrc)
{
    const std::string check = "123456789";
    // The CRC of the nine-digit check string must equal this fixed value.
    EXPECT_EQ(mpegCrc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0x0376e6e7u);
    // A section with its CRC appended sums to zero, as a demultiplexer checks it.
    const Bytes pat = patSection(0x044d, 0x6dca, 0x0064);
    EXPECT_EQ(mpegCrc32(pat), 0u);
}

TEST(TransportStreamTest, transportStreamIdComesFromTheReference)
{
    // The fifth field of the reference is read as hex. References with too few fields, or a
    // non-hex field, fall back to 1.
    EXPECT_EQ(transportStreamIdOf("1:0:1:6dca:44d:1:c00000:0:0:0:"), 0x044d);
    EXPECT_EQ(transportStreamIdOf("1:0:1:6dca"), 1);
    EXPECT_EQ(transportStreamIdOf("1:0:1:6dca:zz:1:c00000:0:0:0:"), 1);
}

// Packets of a channel's stream over a little more than two loops of the clip.
std::vector<Bytes> packetsOverTwoLoops(const TransportClip& clip, const Channel& channel)
{
    ChannelStream stream(clip, channel);
    std::vector<Bytes> packets;
    std::int64_t lastDue = -1;
    // Runs until a burst is due more than two loops plus 90000 ticks in. With a loop of 324000
    // that is 738000 ticks, the 8.2 s the table check below relies on.
    while (lastDue < clip.loopDuration() * 2 + 90000) {
        const ChannelStream::Burst burst = stream.next();
        // Burst due times must never go backwards, or a player would see the clock jump.
        EXPECT_GE(burst.due, lastDue);
        lastDue = burst.due;
        // Bursts hold only whole packets, which are split here into one Bytes each.
        EXPECT_EQ(burst.packets.size() % kPacketSize, 0u);
        for (std::size_t at = 0; at < burst.packets.size(); at += kPacketSize)
            packets.emplace_back(burst.packets.begin() + static_cast<long>(at),
                                 burst.packets.begin() + static_cast<long>(at + kPacketSize));
    }
    return packets;
}

TEST(TransportStreamTest, loopingKeepsClocksAndCountersRunning)
{
    const TransportClip clip = TransportClip::parse(streamClip());
    EXPECT_EQ(clip.loopDuration(), 324000); // 3.6 s: 90 frames, 150 audio frames
    const ReceiverState state;
    const Channel channel = channelNamed(state, "Alpenblick HD");

    std::map<std::uint16_t, int> continuity;
    std::map<std::uint16_t, std::int64_t> decodeTime;
    std::int64_t lastPcr = -1;
    std::map<std::uint16_t, int> count;
    for (const Bytes& packet : packetsOverTwoLoops(clip, channel)) {
        const std::uint8_t* p = packet.data();
        ASSERT_EQ(p[0], kSyncByte);
        const std::uint16_t pid = pidOf(p);
        ++count[pid];
        if (hasPayload(p)) {
            const int counter = p[3] & 0x0f;
            if (continuity.contains(pid)) {
                // The 4-bit continuity counter advances only on packets with payload and must step
                // through the loop boundary, e.g. 15 then 0.
                EXPECT_EQ(counter, (continuity[pid] + 1) % 16) << "PID " << pid;
            }
            continuity[pid] = counter;
        }
        if (const auto pcr = pcrOf(p)) {
            EXPECT_EQ(pid, channel.pcrPid);
            // The clock reference keeps rising across loops, so the clip is replayed with its
            // timing shifted forward rather than restarted.
            EXPECT_GT(*pcr, lastPcr);
            lastPcr = *pcr;
        }
        if (const auto dts = decodeTimeOf(p)) {
            if (decodeTime.contains(pid)) {
                // Per PID, decoding times must rise strictly, including right after each loop
                // restart.
                EXPECT_GT(*dts, decodeTime[pid]) << "PID " << pid;
            }
            decodeTime[pid] = *dts;
        }
    }
    // Exactly the PAT, the PMT, the clock-carrying stream and the audio PIDs the test expects for
    // this channel; nothing else may appear.
    EXPECT_EQ((std::set<std::uint16_t>{0, 0x64, 0xff, 0x100, 0x101}), [&] {
        std::set<std::uint16_t> pids;
        for (const auto& [pid, n] : count)
            pids.insert(pid);
        return pids;
    }());
    // Tables come at least every 100 ms over the 8.2 s read.
    EXPECT_GE(count[0], 82);
    // Each PAT is sent together with a PMT, so both counts match.
    EXPECT_EQ(count[0], count[0x64]);
    // Both audio PIDs must carry the same number of packets.
    EXPECT_EQ(count[0x100], count[0x101]);
}

TEST(TransportStreamTest, audioStreamsBeyondTheClipsTracksRepeatThem)
{
    const TransportClip clip = TransportClip::parse(streamClip());
    ASSERT_EQ(clip.audioTracks(), 2);
    const ReceiverState state;
    const Channel one = channelNamed(state, "Nordsee Eins");
    const Channel three = channelNamed(state, "Euro News Channel");

    std::map<std::uint16_t, int> count;
    for (const Bytes& packet : packetsOverTwoLoops(clip, one))
        ++count[pidOf(packet.data())];
    for (const Bytes& packet : packetsOverTwoLoops(clip, three))
        ++count[pidOf(packet.data())];
    EXPECT_GT(count[0x201], 0);
    EXPECT_EQ(count[0x202], 0) << "a one-audio channel carries one audio PID";
    EXPECT_GT(count[0x601], 0);
    // The three-audio channel gets more tracks than the clip holds, so the third repeats one of
    // the clip's tracks; equal counts show every PID gets a full copy.
    EXPECT_EQ(count[0x601], count[0x602]);
    EXPECT_EQ(count[0x601], count[0x603]);
}

TEST(TransportStreamTest, clockReferenceGoesOnItsOwnPidWhenTheChannelSaysSo)
{
    const TransportClip clip = TransportClip::parse(streamClip());
    Channel channel = channelNamed(ReceiverState(), "Nordsee Eins");
    // A PID that no elementary stream uses, so the clock must travel in packets of its own.
    channel.pcrPid = 0x01ff;

    int pcrPackets = 0;
    std::int64_t lastPcr = -1;
    for (const Bytes& packet : packetsOverTwoLoops(clip, channel)) {
        const std::uint8_t* p = packet.data();
        // The PMT on 0x65 must name the separate clock PID.
        if (pidOf(p) == 0x65 && startsUnit(p)) {
            EXPECT_EQ(readPmt(sectionOf(p)).pcrPid, 0x01ff);
        }
        if (pidOf(p) != 0x01ff)
            continue;
        ++pcrPackets;
        // The clock-only packets carry an adaptation field and no payload.
        EXPECT_FALSE(hasPayload(p));
        const auto pcr = pcrOf(p);
        ASSERT_TRUE(pcr);
        EXPECT_GT(*pcr, lastPcr);
        lastPcr = *pcr;
    }
    EXPECT_GT(pcrPackets, 80); // one per video PCR: 45 a loop
}

TEST(TransportStreamTest, radioHasNoVideoAndThreeTracksKeepTheirOrder)
{
    const TransportClip clip = TransportClip::parse(streamClip());
    const ReceiverState state(enigma2LineUp());
    const struct {
        const char* name;
        std::vector<std::tuple<int, std::uint16_t, std::string>> streams;
    } cases[] = {
        {"Filmpalast Österreich", {{2, 0x0820, ""}, {4, 0x0821, "deu"}, {kAc3Audio, 0x0822, ""}, {4, 0x0823, "eng"}}},
        {"Fröhlich & Frei Radio", {{4, 0x0831, "deu"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Channel channel = channelNamed(state, c.name);
        const Bytes pmt = pmtSection(channel);
        EXPECT_EQ(readPmt(pmt).streams, c.streams);
        const std::uint8_t ac3Track[] = {kAc3Audio, 0xe8, 0x22, 0xf0, 0x03, 0x6a, 0x01, 0x00};
        // The test expects this byte sequence in the PMT exactly when the channel has three audio
        // streams, so its absence is checked for the radio channel.
        EXPECT_EQ(std::search(pmt.begin(), pmt.end(), std::begin(ac3Track), std::end(ac3Track)) != pmt.end(),
                  channel.audio.size() == 3)
            << "the AC-3 track is marked by its descriptor alone";

        std::map<std::uint16_t, int> count;
        bool pcrSeen = false;
        for (const Bytes& packet : packetsOverTwoLoops(clip, channel)) {
            ++count[pidOf(packet.data())];
            // A PCR may ride on any of the channel's PIDs; only the channel's declared PCR PID
            // counts here.
            pcrSeen = pcrSeen || (pidOf(packet.data()) == channel.pcrPid && pcrOf(packet.data()));
        }
        std::set<std::uint16_t> expected{0, channel.pmtPid};
        for (const auto& [type, pid, language] : c.streams) {
            expected.insert(pid);
            EXPECT_GT(count[pid], 5) << "PID " << pid;
        }
        std::set<std::uint16_t> seen;
        for (const auto& [pid, n] : count)
            seen.insert(pid);
        // Exactly PAT, PMT and the listed streams, so a radio channel carries no video PID at all.
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(pcrSeen);
    }
}

// --- the streaming port -----------------------------------------------------------------------

class StreamServerTest : public ::testing::Test {
protected:
    StreamServer& server()
    {
        // Built on first use, so a test can change state_ (for example standby) before the server
        // starts. Port 0 picks a free port.
        if (!server_)
            server_.emplace(state_, 0, [this](const StreamRequest& request) {
                // The callback may run on a server thread, so requests_ is only touched under the
                // mutex.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            });
        return *server_;
    }

    std::vector<StreamRequest> requests()
    {
        std::lock_guard lock(mutex_);
        // Returns a copy so the caller can read it without holding the lock.
        return requests_;
    }

    // Members are destroyed in reverse order, so server_ goes first while the state and mutex its
    // callback uses still exist.
    ReceiverState state_;
    std::mutex mutex_;
    std::vector<StreamRequest> requests_;
    std::optional<StreamServer> server_;
};

TEST_F(StreamServerTest, servesTheCurrentChannelWithItsOwnPids)
{
    for (const std::string name : {"Alpenblick HD", "Radio Stadtfunk TV", "Euro News Channel"}) {
        SCOPED_TRACE(name);
        const Channel channel = channelNamed(state_, name);
        ASSERT_TRUE(state_.zapTo(channel.reference));
        // The target names PIDs, but the test expects each channel's own PIDs whatever the path
        // says.
        StreamClient client(server().port(), "/0,0064,00ff,0100,0101,00ff");
        ASSERT_TRUE(client.readPackets(400)) << "got " << client.received().size() << " bytes";
        EXPECT_EQ(client.head().substr(0, 15), "HTTP/1.0 200 OK");

        std::optional<std::uint16_t> pmtPid;
        std::optional<ProgramTable> pmt;
        std::map<std::uint16_t, int> count;
        bool pcrSeen = false;
        for (std::size_t i = 0; i < 400; ++i) {
            const std::uint8_t* p = client.packet(i);
            ASSERT_EQ(p[0], kSyncByte) << "packet " << i;
            const std::uint16_t pid = pidOf(p);
            ++count[pid];
            if (pid == 0 && startsUnit(p)) {
                const Bytes pat = sectionOf(p);
                // A 16-byte PAT holds a single program entry. Bytes 8 and 9 are its program
                // number, and 10 and 11 its PMT PID.
                ASSERT_EQ(pat.size(), 16u);
                EXPECT_EQ(mpegCrc32(pat), 0u) << "PAT CRC";
                EXPECT_EQ((pat[8] << 8) | pat[9], channel.serviceId);
                pmtPid = static_cast<std::uint16_t>(((pat[10] & 0x1f) << 8) | pat[11]);
                EXPECT_EQ(*pmtPid, channel.pmtPid);
            } else if (pmtPid && pid == *pmtPid && startsUnit(p)) {
                const Bytes section = sectionOf(p);
                EXPECT_EQ(mpegCrc32(section), 0u) << "PMT CRC";
                pmt = readPmt(section);
            }
            if (pid == channel.pcrPid && pcrOf(p))
                pcrSeen = true;
        }
        ASSERT_TRUE(pmt) << "no PMT after the PAT";
        EXPECT_EQ(*pmt, expectedPmt(channel));
        EXPECT_TRUE(pcrSeen);
        EXPECT_GT(count[channel.videoPid], 100);
        for (const AudioStream& audio : channel.audio)
            EXPECT_GT(count[audio.pid], 5) << "audio PID " << audio.pid;
        std::set<std::uint16_t> allowed{0, channel.pmtPid, channel.videoPid, channel.pcrPid};
        for (const AudioStream& audio : channel.audio)
            allowed.insert(audio.pid);
        // Any PID outside the channel's own set counts as a stray.
        for (const auto& [pid, n] : count)
            EXPECT_TRUE(allowed.contains(pid)) << "stray PID " << pid;
    }

    const auto seen = requests();
    // One request per channel in the loop, each logged with its target and whether it was served.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/0,0064,00ff,0100,0101,00ff");
    EXPECT_TRUE(seen[0].served);
}

TEST_F(StreamServerTest, zapOrPowerChangeEndsTheConnection)
{
    const struct {
        const char* name;
        std::function<void(ReceiverState&)> change;
    } cases[] = {
        {"zap to another channel", [](ReceiverState& s) { s.zapTo("1:0:1:2b66:3f9:1:c00000:0:0:0:"); }},
        {"zap to the same channel", [](ReceiverState& s) { s.zapTo(s.currentChannel()->reference); }},
        {"standby", [](ReceiverState& s) { s.setStandby(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the standby left by the previous case, so each case starts from a running
        // receiver.
        state_.setStandby(false);
        StreamClient client(server().port(), "/");
        ASSERT_TRUE(client.readPackets(50));
        // Without a change the stream must keep going for at least 200 ms.
        EXPECT_FALSE(client.waitForEnd(200ms)) << "the stream ended by itself";
        c.change(state_);
        // Zapping, even to the same channel, or entering standby must close the connection within
        // 3 s.
        EXPECT_TRUE(client.waitForEnd(3s));
    }
}

TEST_F(StreamServerTest, unrelatedChangesLeaveTheStreamRunning)
{
    StreamClient client(server().port(), "/");
    ASSERT_TRUE(client.readPackets(20));
    state_.zapTo("1:0:1:ffff:1:1:c00000:0:0:0:"); // no such channel: the tuner stays
    state_.setStandby(false);                      // already running
    const std::size_t before = client.received().size();
    EXPECT_FALSE(client.waitForEnd(700ms));
    // Data keeps arriving, so the stream was not merely left open but is still being fed.
    EXPECT_GT(client.received().size(), before);
}

TEST_F(StreamServerTest, standbyClosesAtOnceWithNothingSent)
{
    // Standby is set before server() creates the server, so the first request meets a receiver
    // already in standby.
    state_.setStandby(true);
    StreamClient client(server().port(), "/0,0064");
    EXPECT_TRUE(client.waitForEnd(2s));
    // Not even a response head is sent before the close.
    EXPECT_EQ(client.received(), "");
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/0,0064");
    EXPECT_FALSE(seen[0].served);
}

TEST_F(StreamServerTest, stopsWhileAClientIsStillReading)
{
    auto client = std::make_unique<StreamClient>(server().port(), "/");
    ASSERT_TRUE(client->readPackets(10));
    server_.reset(); // must not wait for the client
    // Destroying the server closes the open connection instead of leaving the client hanging.
    EXPECT_TRUE(client->waitForEnd(2s));
}

TEST_F(StreamServerTest, busyPortIsReported)
{
    const int taken = server().port();
    // The port is still bound by the running server, so a second server on it must throw.
    EXPECT_THROW(StreamServer(state_, taken), std::runtime_error);
}

} // namespace
} // namespace brisklet::sim
