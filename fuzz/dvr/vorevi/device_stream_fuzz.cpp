// The byte streams devices send on the library's long-lived connections,
// cut into arbitrary pieces: alarm messages (short and long form, with
// time-outs between pieces), the stream header at the start of a playback,
// LAN search replies, and the video chunks of a live stream. Input: byte 0 picks the parser, byte 1 the
// number of pieces, then two bytes per piece (length; the top bit of the
// second marks a time-out before it), then the bytes the device sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vorevi/alarm_subscription.h"
#include "vorevi/frame_chunk_watch.h"
#include "vorevi/lan_search.h"
#include "vorevi/stream_header_split.h"

namespace {

struct Piece {
  std::size_t length;
  bool timeout_before;
};

void Alarms(bool short_form, const std::vector<Piece>& pieces, const std::uint8_t* wire,
            std::size_t left) {
  const vorevi::AlarmForm form = vorevi::AlarmFormOf(short_form ? 0x16310001 : 0x02079602);
  vorevi::AlarmFramer framer(form);
  for (const Piece& p : pieces) {
    if (p.timeout_before) framer.Timeout();
    std::size_t n = p.length < framer.want() ? p.length : framer.want();
    if (n > left) n = left;
    if (framer.want() == 0 || framer.want() > form.message_size) std::abort();
    std::memcpy(framer.next(), wire, n);
    const std::uint8_t* record = framer.Received(n);
    wire += n;
    left -= n;
    // A record lies inside a whole alarm message, right after its head.
    if (record != nullptr && record != framer.next() + form.record_offset) std::abort();
  }
}

void Header(const std::vector<Piece>& pieces, const std::uint8_t* wire, std::size_t left) {
  vorevi::StreamHeaderSplit split;
  std::vector<std::uint8_t> joined;
  std::size_t data = 0;
  for (const Piece& p : pieces) {
    const std::size_t n = p.length < left ? p.length : left;
    const std::size_t used = split.Take(wire, n);
    if (used > n) std::abort();
    joined.insert(joined.end(), wire, wire + used);
    if (split.HeaderDue() &&
        std::memcmp(split.header(), joined.data(), vorevi::StreamHeaderSplit::kHeaderSize) != 0)
      std::abort();
    if (used < n && !split.delivered()) std::abort();  // data only behind the whole header
    data += n - used;
    wire += n;
    left -= n;
  }
  if (joined.size() > vorevi::StreamHeaderSplit::kHeaderSize) std::abort();
  (void)data;
}

void SearchReply(const std::uint8_t* wire, std::size_t left) {
  if (left < vorevi::kSearchReplySize + 4) return;
  in_addr sender{};
  std::memcpy(&sender.s_addr, wire, 4);
  std::uint8_t record[vorevi::kSearchRecordSize];
  std::memset(record, 0xEE, sizeof record);
  vorevi::FillSearchRecord(wire + 4, sender, record);
  // The reserved bytes are left as they were.
  for (std::size_t i : {0, 1, 2, 3, 21, 26, 27, 28, 29})
    if (record[i] != 0xEE) std::abort();
}

// However the stream is cut, the same chunks end in it.
void LiveChunks(const std::vector<Piece>& pieces, const std::uint8_t* wire, std::size_t left) {
  vorevi::FrameChunkWatch cut;
  vorevi::FrameChunkWatch whole;
  std::size_t seen = 0;
  std::size_t taken = 0;
  for (const Piece& p : pieces) {
    const std::size_t n = p.length < left - taken ? p.length : left - taken;
    seen += cut.Take(wire + taken, n);
    taken += n;
  }
  if (seen != whole.Take(wire, taken)) std::abort();
  if (seen > taken / vorevi::FrameChunkWatch::kHeadSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int parser = data[0] % 5;
  const std::size_t count = data[1] % 16 + 1;
  std::size_t pos = 2;
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < count && pos + 1 < size; ++i, pos += 2)
    pieces.push_back({(static_cast<std::size_t>(data[pos]) | (data[pos + 1] & 0x7F) << 8) % 1200 + 1,
                      (data[pos + 1] & 0x80) != 0});
  const std::uint8_t* wire = data + pos;
  const std::size_t left = size - pos;
  switch (parser) {
    case 0: Alarms(true, pieces, wire, left); break;
    case 1: Alarms(false, pieces, wire, left); break;
    case 2: Header(pieces, wire, left); break;
    case 3: SearchReply(wire, left); break;
    default: LiveChunks(pieces, wire, left); break;
  }
  return 0;
}
