/*
 * Walks an Annex-B frame from start code to start code, noting where its parameter sets lie, and
 * stops at the first slice. The offsets it gives point into the caller's buffer; nothing is
 * copied. IsH264KeyFrame makes the same walk and returns its key flag alone.
 */
#include "recording_files/h264_key_frame.h"

namespace palomer::recording_files {
namespace {

constexpr uint8_t kNalSlice = 1;
constexpr uint8_t kNalIdrSlice = 5;
constexpr uint8_t kNalSequenceParameters = 7;
constexpr uint8_t kNalPictureParameters = 8;

bool StartCodeAt(const uint8_t* data, size_t i) { return data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1; }

}  // namespace

bool IsH264KeyFrame(const uint8_t* data, size_t length) { return ReadH264FrameHead(data, length).key; }

H264FrameHead ReadH264FrameHead(const uint8_t* data, size_t length) {
  H264FrameHead head;
  if (data == nullptr) return head;
  // The parameter set being read: where its NAL unit began, and its kind.
  size_t open_at = 0;
  uint8_t open_type = 0;
  // A NAL unit's end shows only at the next start code or the frame's end, so a parameter set
  // stays open until then.
  auto close_open = [&](size_t end) {
    if (open_type == 0) return;
    while (end > open_at && data[end - 1] == 0) --end;  // a longer start code's zero bytes
    if (open_type == kNalSequenceParameters) {
      head.sps_at = open_at;
      head.sps_length = end - open_at;
    } else {
      head.pps_at = open_at;
      head.pps_length = end - open_at;
    }
    open_type = 0;
  };
  for (size_t i = 0; i + 3 < length; ++i) {
    if (!StartCodeAt(data, i)) continue;
    close_open(i);
    const uint8_t type = data[i + 3] & 0x1F;
    if (type >= kNalSlice && type <= kNalIdrSlice) {
      head.slice = true;
      head.key = type == kNalIdrSlice || head.sps_length > 0;
      return head;
    }
    if (type == kNalSequenceParameters || type == kNalPictureParameters) {
      open_at = i + 3;
      open_type = type;
    }
    // With the loop's own step this moves three bytes on, to the NAL header: after a start code at
    // 1 the search resumes at 4.
    i += 2;
  }
  close_open(length);
  head.key = head.sps_length > 0;
  return head;
}

}  // namespace palomer::recording_files
