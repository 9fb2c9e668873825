// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/ReceiverState.h"
#include "sim/Routes.h"
#include "stream/ProgramMapReply.h"

#include <httplib.h>

namespace brisklet::sim {

namespace {

// The same table the streaming port sends, in the words of the receiver's page.
std::string programMapReply(const std::optional<Channel>& channel)
{
    // Standby (no current channel) answers with the fixed standby reply.
    if (!channel)
        return pmtreply::kStandbyProgramMapReply;
    pmtreply::Program program;
    program.programNumber = channel->serviceId;
    program.pmtPid = channel->pmtPid;
    program.pcrPid = channel->pcrPid;
    // The video stream always comes first, as MPEG-2 at videoPid, followed by each audio stream in
    // list order with its own type and language.
    program.streams.push_back({pmtreply::kVideoMpeg2, channel->videoPid, {}});
    for (const AudioStream& audio : channel->audio)
        program.streams.push_back({audio.streamType, audio.pid, audio.language});
    return pmtreply::formatProgramMapReply(program);
}

} // namespace

void addProgramMapRoute(httplib::Server& server, ReceiverState& state)
{
    server.Get("/cgi-bin/getPMT", [&state](const httplib::Request&, httplib::Response& response) {
        // A raw reply set through setProgramMapReply replaces the generated one until it is
        // cleared.
        const std::optional<std::string> raw = state.programMapReply();
        response.set_content(raw ? *raw : programMapReply(state.currentChannel()), "text/plain");
    });
}

} // namespace brisklet::sim
