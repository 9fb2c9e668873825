// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The shape of the receiver's getPMT reply, as the program map parser reads it and as the
// receiver simulator must write it. Plain C++ so the simulator can use it without Qt.
//
//   result=+okPMT(0066)program_number=6dca                  PMT PID 4 characters behind "PMT"
//   PCR_PID=00ff                                            PCR PID 8 characters behind "PCR_PID"
//   stream_type=02                                          one pair of lines per stream, in
//   elementary_PID=00ff                                     stream order; the PID stands
//   stream_type=04                                          14 + 1 + 15 = 30 characters behind
//   elementary_PID=0100                                     "stream_type=": LF line ends only,
//   descriptor=<ISO_639_language_descriptor><language_code>deu</language_code><audio_type>00</audio_type></ISO_639_language_descriptor>
//   stream_type=04
//   elementary_PID=0101
//   descriptor=<ISO_639_language_descriptor><language_code>eng</language_code><audio_type>00</audio_type></ISO_639_language_descriptor>
//
// Every line ends with one LF (never CR LF, which would move each stream's PID one character
// further). Numbers are four lower-case hexadecimal digits. A stream with a language gets
// the descriptor line right after its PID line; the video stream has none. In standby the
// whole reply is kStandbyProgramMapReply.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace brisklet::pmtreply {

inline constexpr int kVideoMpeg2 = 0x02;
inline constexpr int kAudioMpeg1 = 0x03;
inline constexpr int kAudioMpeg2 = 0x04;

inline constexpr const char* kStandbyProgramMapReply = "result=ERROR\n";

struct Stream {
    int streamType = kVideoMpeg2;
    std::uint16_t pid = 0;
    std::string language; // e.g. "deu"; empty: no language descriptor
};

struct Program {
    std::uint16_t programNumber = 0; // the service id
    std::uint16_t pmtPid = 0;
    std::uint16_t pcrPid = 0;
    std::vector<Stream> streams; // in the order the receiver lists them
};

// Two hexadecimal digits for a stream type, four for a PID or program number.
inline std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

inline std::string languageDescriptorLine(const std::string& language)
{
    return "descriptor=<ISO_639_language_descriptor><language_code>" + language
        + "</language_code><audio_type>00</audio_type></ISO_639_language_descriptor>\n";
}

inline std::string formatProgramMapReply(const Program& program)
{
    std::string reply = "result=+okPMT(" + hex(program.pmtPid, 4) + ")program_number="
        + hex(program.programNumber, 4) + "\n";
    reply += "PCR_PID=" + hex(program.pcrPid, 4) + "\n";
    for (const Stream& stream : program.streams) {
        reply += "stream_type=" + hex(static_cast<unsigned>(stream.streamType), 2) + "\n";
        reply += "elementary_PID=" + hex(stream.pid, 4) + "\n";
        if (!stream.language.empty())
            reply += languageDescriptorLine(stream.language);
    }
    return reply;
}

} // namespace brisklet::pmtreply
