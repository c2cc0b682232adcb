// The recording operations of peer-to-peer logins: the file search on the
// command channel, the download on its own channel and playbacks in the
// four slots.
#pragma once

#include <array>

#include "jw_net.h"
#include "p2p_client/peer_session.h"
#include "request_records.h"

namespace jwnet::p2p_client {

// The largest frame of search records.
inline constexpr std::size_t kSearchFrameMax = 512 * 1024;

// Sends the search; its answer is the header and the count, then the
// records come as one frame on the command channel. They land in `buffer`
// (the login's list buffer) behind the 92 bytes of the answer. 0 or -1.
int SearchFiles(PeerSession& session, const std::array<unsigned char, kTimeSpanSize>& span, unsigned char* buffer,
                JW_NET_FILE_LIST_S* out);
// 0 also when a download runs (nothing more starts), or -1.
int StartDownload(PeerSession& session, const JW_NET_CLIP_REQ_S& request);
// Takes the first free slot: 0 and the slot as handle, or -1.
int StartPlayback(PeerSession& session, const JW_NET_TIME_SPAN_S& span, JW_NET_PLAYBACK* out);
void StopPlayback(PlaybackSlot& slot);

}  // namespace jwnet::p2p_client
