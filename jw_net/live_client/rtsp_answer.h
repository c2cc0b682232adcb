// Pieces shared by the RTSP set-up and the RTSP-over-HTTP tunnel: reading
// the answer to a numbered request, and the tracks and aggregate control URL
// a DESCRIBE answer offers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jw_net/live_client/reply_reader.h"
#include "jw_net/live_client/sdp.h"

namespace jwnet::live {

// Reads answers until the one whose CSeq is `cseq`; answers to earlier
// requests (a late OPTIONS answer) are passed over. kOk with the answer.
ReplyStatus ReadRtspAnswer(ReplyReader& reader, int cseq, std::string* answer);

// True when the answer's status is 200.
bool AnswerIsOk(std::string_view answer);

struct DescribedTrack {
  std::string kind;  // "video", "audio", ...
  std::string url;   // SETUP address
};

struct DescribedStream {
  std::vector<DescribedTrack> tracks;  // media sections with a control, in order
  std::string aggregate;               // PLAY address, empty when not given
  SdpMedia audio;                      // first audio section; kind empty when there is none
};

// The tracks of a DESCRIBE answer (its stream description and Content-Base),
// resolved against the base of the answer or else `request_url`.
DescribedStream DescribeTracks(std::string_view answer, std::string_view request_url);

// The single characters that follow the first and the second "trackID="
// (ignoring case) in `answer`; '\0' where there is none.
void TrackIdCharacters(std::string_view answer, char* first, char* second);

}  // namespace jwnet::live
