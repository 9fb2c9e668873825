// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/ReceiverState.h"

#include <ctime>

namespace brisklet::sim {

namespace {

// Bouquet entries refer to channels by their position in this list. Reordering or inserting here
// changes every bouquet, and enigma2LineUp's additions start at index 12.
std::vector<Channel> lineUp()
{
    // References follow the receiver's form: 1:0:<type>:<service id>:<transport>:<network>:<namespace>:0:0:0:
    return {
        {"1:0:1:6dca:44d:1:c00000:0:0:0:", "Alpenblick HD", "Alpen Media", "19.2E", 0x6dca, 0x0064, 0x00ff, 0x00ff,
         {{0x0100, 4, "deu"}, {0x0101, 4, "eng"}}, "20:15 Tagesschau\n20:30 Bergwetter"},
        {"1:0:1:6d66:437:1:c00000:0:0:0:", "Nordsee Eins", "Nordsee Media", "19.2E", 0x6d66, 0x0065, 0x0200, 0x0200,
         {{0x0201, 4, "deu"}}, "20:15 Hafenkonzert"},
        {"1:0:1:6d67:437:1:c00000:0:0:0:", "Nordsee Eins Regional", "Nordsee Media", "19.2E", 0x6d67, 0x0065, 0x0200,
         0x0200, {{0x0202, 4, "deu"}}, "20:15 Regionales"},
        {"1:0:1:2b66:3f9:1:c00000:0:0:0:", "Kanal Sieben", "Sieben AG", "19.2E", 0x2b66, 0x0066, 0x0300, 0x0300,
         {{0x0301, 4, "deu"}, {0x0302, 4, "fra"}}, "20:15 Spielfilm: Der Leuchtturm"},
        {"1:0:1:2ee3:441:1:c00000:0:0:0:", "Radio Stadtfunk TV", "Stadtfunk", "19.2E", 0x2ee3, 0x0067, 0x0400, 0x0400,
         {{0x0401, 3, "deu"}}, "20:00 Nachrichten"},
        {"1:0:1:2ee4:441:1:c00000:0:0:0:", "Klassik Kanal", "Stadtfunk", "19.2E", 0x2ee4, 0x0068, 0x0410, 0x0410,
         {{0x0411, 3, "deu"}, {0x0412, 3, "ita"}}, "20:00 Oper am Abend"},
        {"1:0:1:1c2c:40f:1:c00000:0:0:0:", "Sport Arena", "Arena Sport", "19.2E", 0x1c2c, 0x0069, 0x0500, 0x0500,
         {{0x0501, 4, "deu"}, {0x0502, 3, "eng"}}, "20:30 Fussball live"},
        {"1:0:1:1c2d:40f:1:c00000:0:0:0:", "Sport Arena 2", "Arena Sport", "19.2E", 0x1c2d, 0x006a, 0x0510, 0x0510,
         {{0x0511, 4, "eng"}, {0x0512, 4, "deu"}}, "20:30 Tennis"},
        {"1:0:1:3331:3fb:1:c00000:0:0:0:", "Euro News Channel", "Euro Media", "19.2E", 0x3331, 0x006b, 0x0600, 0x0600,
         {{0x0601, 4, "eng"}, {0x0602, 4, "fra"}, {0x0603, 4, "ita"}}, "Nachrichten rund um die Uhr"},
        {"1:0:1:3332:3fb:1:c00000:0:0:0:", "Testbild", "Euro Media", "19.2E", 0x3332, 0x006c, 0x0610, 0x0610,
         {{0x0611, 4, "deu"}}, std::nullopt},
        {"1:0:1:445c:453:1:c00000:0:0:0:", "Alpenblick", "Alpen Media", "19.2E", 0x445c, 0x006d, 0x0700, 0x0700,
         {{0x0701, 4, "deu"}}, "20:15 Heimatabend"},
        {"1:0:1:445d:453:1:c00000:0:0:0:", "Kinderkanal Mix", "Alpen Media", "19.2E", 0x445d, 0x006e, 0x0710, 0x0710,
         {{0x0711, 4, "deu"}, {0x0712, 4, "nor"}}, "19:50 Sandmann"},
    };
}

// An entry is {channel index, name}. Index -1 with a name is an entry without a channel, which the
// guide skips. For example, 9 is Testbild and 10 is Alpenblick.
std::vector<Bouquet> enigma1Bouquets()
{
    return {
        {"4097:7:0:33fc5:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc5.tv", "Favourites",
         {{0, ""}, {1, ""}, {3, ""}, {6, ""}, {9, ""}}},
        {"4097:7:0:33fc6:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc6.tv", "Regional",
         {{-1, "Norden"}, {1, ""}, {2, ""}, {-1, "Sueden"}, {0, ""}, {10, ""}, {4, ""}}},
        {"4097:7:0:33fc7:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc7.tv", "Sport & Music",
         {{6, ""}, {7, ""}, {5, ""}, {8, ""}, {11, ""}}},
    };
}

std::string iptvReference(const Channel& channel, int port)
{
    return "4097:0:1:0:0:0:0:0:0:0:http%3a//127.0.0.1%3a" + std::to_string(port) + channel.iptvPath + ':' + channel.name;
}

} // namespace

LineUp enigma1LineUp()
{
    return {enigma1Bouquets(), lineUp()};
}

// Adds five channels after the twelve of lineUp; add returns each new index (12 to 16) for use in
// bouquet entries. A hidden entry is inserted at position 1 of the first bouquet, and a fourth
// bouquet is appended that mixes channels, reference entries and an alternatives group.
LineUp enigma2LineUp()
{
    LineUp lineUp = enigma1LineUp();
    std::vector<Channel>& channels = lineUp.channels;
    const auto add = [&channels](Channel channel) {
        channels.push_back(std::move(channel));
        return static_cast<int>(channels.size() - 1);
    };
    const int gold = add({"1:0:1:5f10:3fb:1:c00000:0:0:0:", "Sat Plus Gold", "Sat Plus", "19.2E", 0x5f10, 0x0080, 0x0800,
                          0x0800, {{0x0801, 4, "deu"}}, "20:15 Talk am Abend\n21:15 Spätnachrichten",
                          "Mit <Gästen>.", "Regie: Anna & Ben\nKamera: Jörg Weiß"});
    const int plus = add({"1:0:1:5f11:3fb:1:c00000:0:0:0:", "Sat Plus", "Sat Plus", "19.2E", 0x5f11, 0x0081, 0x0810, 0x0810,
                          {{0x0811, 4, "deu", "MPEG (Stereo)"}, {0x0812, kAc3Audio, "deu", "AC3 (Dolby Digital 2.0)"}},
                          "20:15 Quiz & Spiel"});
    const int kino = add({"1:0:1:5f12:3fb:1:c00000:0:0:0:", "Filmpalast Österreich", "Filmpalast", "19.2E", 0x5f12, 0x0082,
                          0x0820, 0x0820, {{0x0821, 4, "deu"}, {0x0822, kAc3Audio, ""}, {0x0823, 4, "eng"}},
                          "20:15 Der große Abend", "Spielfilm, A 2026", "Zwei Sprachen, ein Ton ohne Sprache."});
    // Radio: service type 2, no video; the clock rides on the sound.
    const int radio = add({"1:0:2:5f13:3fb:1:c00000:0:0:0:", "Fröhlich & Frei Radio", "Stadtfunk", "19.2E", 0x5f13, 0x0083, 0,
                           0x0831, {{0x0831, 4, "deu"}}, "20:00 Hörspiel & Musik"});
    const int iptv = add({"", "Stadtkino Live", "", "", 0x0001, 0x0100, 0x0101, 0x0101, {{0x0102, 4, "deu"}}, std::nullopt,
                          {}, {}, "/iptv/stadtkino.ts"});
    // Placeholder reference with port 0; setIptvPort rewrites it once the real port is known.
    for (Channel& channel : channels) {
        if (!channel.iptvPath.empty())
            channel.reference = iptvReference(channel, 0);
    }

    // The first bouquet also holds a hidden copy of its first channel, as boxes list it or not.
    std::vector<BouquetEntry>& favourites = lineUp.bouquets.front().entries;
    // Inserted at position 1, so the later favourites entries move back by one.
    favourites.insert(favourites.begin() + 1,
                      BouquetEntry{-1, "", "1:512:1:6DCA:44D:1:C00000:0:0:0:", "Alpenblick HD (hidden)"});
    lineUp.bouquets.push_back(
        {"4097:7:0:33fc8:0:0:0:0:0:0:/var/tuxbox/config/enigma/userbouquet.33fc8.tv", "Überall & Mehr",
         {{-1, "Kino & Mehr"},
          {gold, ""},
          {plus, ""},
          {-1, "", "1:832:D:0:0:0:0:0:0:0:", ""},
          {-1, "", "1:512:1:5F14:3FB:1:C00000:0:0:0:", "Versteckt & Still"},
          {-1, "", "1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.sat_plus.tv\" ORDER BY bouquet", "Sat Plus Alternativ",
           {plus, gold}},
          {kino, ""},
          {-1, "Radio & Netz"},
          {radio, ""},
          {iptv, ""}}});
    return lineUp;
}

// The default state uses the Enigma1 line-up, without the added channels and bouquet.
ReceiverState::ReceiverState() : ReceiverState(enigma1LineUp()) {}

ReceiverState::ReceiverState(LineUp lineUp)
    : bouquets_(std::move(lineUp.bouquets)), channels_(std::move(lineUp.channels))
{
}

// zapTo compares against these stored references, so a reference taken before the port changed no
// longer matches.
void ReceiverState::setIptvPort(int port)
{
    std::lock_guard lock(mutex_);
    for (Channel& channel : channels_) {
        if (!channel.iptvPath.empty())
            channel.reference = iptvReference(channel, port);
    }
}

std::vector<Bouquet> ReceiverState::bouquets() const
{
    std::lock_guard lock(mutex_);
    return bouquets_;
}

std::vector<Channel> ReceiverState::channels() const
{
    std::lock_guard lock(mutex_);
    return channels_;
}

// Returns a copy, or nullopt in standby. current_ is used as an index without a bounds check.
std::optional<Channel> ReceiverState::currentChannel() const
{
    std::lock_guard lock(mutex_);
    if (standby_)
        return std::nullopt;
    return channels_[current_];
}

// Unlike currentChannel, this ignores standby and always returns the channel last zapped to.
Channel ReceiverState::lastChannel() const
{
    std::lock_guard lock(mutex_);
    return channels_[current_];
}

// Compares the stored reference exactly and takes the first match. The generation is bumped even
// when zapping to the channel already current, and an unknown reference changes nothing.
bool ReceiverState::zapTo(const std::string& reference)
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i].reference == reference) {
            current_ = static_cast<int>(i);
            ++generation_;
            return true;
        }
    }
    return false;
}

bool ReceiverState::inStandby() const
{
    std::lock_guard lock(mutex_);
    return standby_;
}

void ReceiverState::setStandby(bool standby)
{
    std::lock_guard lock(mutex_);
    // Bumped only on a real change, so repeating the same standby value does not disturb readers.
    if (standby_ != standby)
        ++generation_;
    standby_ = standby;
}

// Counts zaps and standby changes. A reader that stored an earlier value can tell that the tuned
// stream changed since then.
std::uint64_t ReceiverState::streamGeneration() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

// When set, this text is meant to stand in for the generated reply; nullopt returns to the
// generated one.
void ReceiverState::setGuideReply(std::optional<std::string> raw)
{
    std::lock_guard lock(mutex_);
    guideReply_ = std::move(raw);
}

std::optional<std::string> ReceiverState::guideReply() const
{
    std::lock_guard lock(mutex_);
    return guideReply_;
}

void ReceiverState::setChannelReply(std::optional<std::string> raw)
{
    std::lock_guard lock(mutex_);
    channelReply_ = std::move(raw);
}

std::optional<std::string> ReceiverState::channelReply() const
{
    std::lock_guard lock(mutex_);
    return channelReply_;
}

void ReceiverState::setProgramMapReply(std::optional<std::string> raw)
{
    std::lock_guard lock(mutex_);
    programMapReply_ = std::move(raw);
}

std::optional<std::string> ReceiverState::programMapReply() const
{
    std::lock_guard lock(mutex_);
    return programMapReply_;
}

void ReceiverState::setLanMac(std::optional<std::string> mac)
{
    std::lock_guard lock(mutex_);
    lanMac_ = std::move(mac);
}

std::optional<std::string> ReceiverState::lanMac() const
{
    std::lock_guard lock(mutex_);
    return lanMac_;
}

void ReceiverState::setClock(std::function<long long()> clock)
{
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

// The clock is copied under the lock and called after the lock is released, so it runs without
// holding mutex_. Without a clock, the system time in seconds is used.
long long ReceiverState::now() const
{
    std::function<long long()> clock;
    {
        std::lock_guard lock(mutex_);
        clock = clock_;
    }
    return clock ? clock() : static_cast<long long>(std::time(nullptr));
}

// A clash needs the same service reference and overlapping half-open intervals. A held timer from
// 100 to 200 does not clash with a new one from 200 to 300, because 200 < 200 is false. The same
// event added twice does clash. conflict receives the first clashing timer's name.
bool ReceiverState::addTimer(const Timer& timer, std::string& conflict)
{
    std::lock_guard lock(mutex_);
    for (const Timer& held : timers_) {
        if (held.serviceReference == timer.serviceReference && held.begin < timer.end && timer.begin < held.end) {
            conflict = held.name;
            return false;
        }
    }
    timers_.push_back(timer);
    return true;
}

std::vector<Timer> ReceiverState::timers() const
{
    std::lock_guard lock(mutex_);
    return timers_;
}

} // namespace brisklet::sim
