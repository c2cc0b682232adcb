/*
 * Compares the parts of a recording with each other and gathers the disagreements as lines of
 * text. The walk goes from the fixed header fields to the end of the movi list, then through the
 * index, whose entries are held against the chunks and counted. The header's counts are judged by
 * those totals, so the index has to be read first. Tag and U32 give an empty string or 0 past the
 * end, so a spoiled offset shows as a mismatch.
 */
#include "finished_layout_check.h"

#include <sstream>

#include "base_services/le_bytes.h"

namespace palomer::recording_files::test {
namespace {

std::string Tag(const std::vector<uint8_t>& f, uint64_t at) {
  return at + 4 <= f.size() ? std::string(reinterpret_cast<const char*>(f.data() + at), 4) : "";
}
uint32_t U32(const std::vector<uint8_t>& f, uint64_t at) { return at + 4 <= f.size() ? le::Get32(f.data() + at) : 0; }

}  // namespace

std::string CheckFinishedLayout(const std::vector<uint8_t>& f, FinishedCounts* counts) {
  std::ostringstream faults;
  // 512 header bytes and the 8-byte head of "idx1"; this also keeps the direct Get16 reads further
  // down inside the buffer.
  if (f.size() < 520) return "shorter than a header and an index list\n";
  if (Tag(f, 0) != "RIFF" || Tag(f, 8) != "AVI " || Tag(f, 500) != "LIST" || Tag(f, 508) != "movi")
    return "no recording header\n";
  if (U32(f, 4) != f.size() - 8) faults << "RIFF size " << U32(f, 4) << ", file size - 8 is " << f.size() - 8 << "\n";
  // The LIST size counts from the "movi" tag at 508, so an empty list has size 4 and ends at 512.
  const uint64_t movi_end = 508 + uint64_t{U32(f, 504)};
  if (Tag(f, movi_end) != "idx1") return faults.str() + "no idx1 where the movi list ends\n";
  const uint64_t index_size = U32(f, movi_end + 4);
  if (movi_end + 8 + index_size != f.size() || index_size % 16 != 0)
    faults << "idx1 of " << index_size << " bytes does not end the file\n";

  FinishedCounts n;
  uint64_t expected = 4;  // the writers leave no gap between chunks
  for (uint64_t at = movi_end + 8; at + 16 <= f.size(); at += 16) {
    const std::string id = Tag(f, at);
    const uint64_t offset = U32(f, at + 8), length = U32(f, at + 12);
    const uint64_t chunk = 508 + offset;
    if (offset != expected || chunk + 8 + length > movi_end || Tag(f, chunk) != id || U32(f, chunk + 4) != length) {
      faults << "entry " << (at - movi_end - 8) / 16 << " (" << id << " at " << offset << ", " << length
             << " bytes) names no chunk of the movi list\n";
      // Where the next chunk should begin is unknown now, so the walk stops; the counts cover only
      // the entries before this one.
      break;
    }
    // An odd chunk has a pad byte its length leaves out: 319 bytes at offset 4 put the next chunk
    // at 4 + 8 + 319 + 1 = 332.
    expected = offset + 8 + length + (length & 1);
    if (id == "00dc") {
      ++n.video;
      n.key_frames += (U32(f, at + 4) & 0x10) != 0;
    } else if (id == "01wb" || id == "00wb") {
      ++n.audio;
      n.audio_bytes += length;
    } else {
      faults << "entry of unknown id " << id << "\n";
    }
  }
  if (508 + expected != movi_end) faults << "the movi list holds bytes no entry names\n";
  if (n.audio > 0 && n.video == 0) {
    for (uint64_t at = movi_end + 8; at + 16 <= f.size(); at += 16)
      if (Tag(f, at) != "00wb") {
        faults << "audio of a file without video is not stream 0\n";
        break;
      }
  }

  // The header: main header frames and streams, then the stream lists.
  if (U32(f, 48) != n.video) faults << "main header frames " << U32(f, 48) << ", index " << n.video << "\n";
  const uint32_t streams = (n.video > 0) + (n.audio > 0);
  if (U32(f, 56) != streams) faults << "main header streams " << U32(f, 56) << ", index " << streams << "\n";
  uint64_t list = 88;
  if (n.video > 0) {
    if (Tag(f, list + 20) != "vids" || U32(f, list + 52) != n.video)
      faults << "video stream length " << U32(f, list + 52) << ", index " << n.video << "\n";
    list += 124;
  }
  if (n.audio > 0) {
    // Channels times bits per sample: mono at 8 bits turns 320 bytes into 320 samples, at 4 bits
    // into 640. Where the product is 0, the byte count is used as it is.
    const uint32_t bits = static_cast<uint32_t>(le::Get16(f.data() + list + 86)) * le::Get16(f.data() + list + 98);
    const uint64_t samples = bits > 0 ? n.audio_bytes * 8 / bits : n.audio_bytes;
    if (Tag(f, list + 20) != "auds" || U32(f, list + 52) != samples)
      faults << "audio stream length " << U32(f, list + 52) << ", index " << samples << " samples\n";
    list += 102;
  }
  // With both streams the lists end at 88 + 124 + 102 = 314, so JUNK must hold 500 - 314 - 8 = 178
  // bytes.
  if (Tag(f, list) != "JUNK" || list + 8 + U32(f, list + 4) != 500) faults << "no JUNK chunk up to offset 500\n";
  // The record at 400: entries, audio chunks, video frames, movi bytes.
  if (U32(f, 456) != n.video + n.audio || U32(f, 460) != n.audio || U32(f, 464) != n.video ||
      U32(f, 468) != movi_end - 512)
    faults << "record counts " << U32(f, 456) << "/" << U32(f, 460) << "/" << U32(f, 464) << "/" << U32(f, 468)
           << ", index " << n.video + n.audio << "/" << n.audio << "/" << n.video << "/" << movi_end - 512 << "\n";
  // Reached with faults too; the early returns above leave `counts` untouched.
  if (counts != nullptr) *counts = n;
  return faults.str();
}

}  // namespace palomer::recording_files::test
