/*
 * Makes real recordings with the writer and undoes the closing step in memory. ClosedRecording
 * feeds the writer clip pictures and cut-up audio and returns the closed file's bytes. OpenFormOf
 * takes such bytes and splits them at the end of the movi data into an open file and the index
 * that lay beside it, using the record in the header to find the place.
 */
#include "open_form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "recording_files/avi_frame_writer.h"
#include "recording_files/avi_header.h"
#include "recording_files/avi_record.h"
#include "base_services/le_bytes.h"
#include "mkstream.h"
#include "support/fixtures.h"

namespace palomer::recording_files::test {

std::vector<uint8_t> ClosedRecording(const std::string& dir, Streams streams) {
  using Bytes = std::vector<uint8_t>;
  // Static, so the clip and the sound are read once however many recordings are made.
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  static const Bytes audio = palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k"));
  EXPECT_GE(units.size(), 50u);
  const std::string path = dir + "/closed.avi";
  std::remove(path.c_str());
  {
    AviFrameWriter w(path, 0);
    EXPECT_TRUE(w.SetFormat(kRecordingVideoFormat, kRecordingAudioFormat));
    for (size_t i = 0; i < 50 && i < units.size(); ++i) {
      if (streams != Streams::kAudio) {
        const Bytes& u = units[i].bytes;
        EXPECT_TRUE(w.WriteFrame(1, u.data(), static_cast<int>(u.size())));
      }
      if (streams != Streams::kVideo) {
        Bytes frame = {0, 1, 160, 0};
        // An odd length now and then: the chunk takes a pad byte.
        const size_t samples = i % 7 == 3 ? 319 : 320;
        for (size_t s = 0; s < samples; ++s) frame.push_back(audio[(i * 320 + s) % audio.size()]);
        EXPECT_TRUE(w.WriteFrame(2, frame.data(), static_cast<int>(frame.size())));
      }
    }
    EXPECT_TRUE(w.Close());
  }
  return palomer::test::ReadFileBytes(path);
}

OpenForm OpenFormOf(const std::vector<uint8_t>& closed) {
  OpenForm open;
  if (closed.size() < kHeaderSize) return open;
  AviRecord record = AviRecord::Parse(closed.data() + kRecordOffset);
  const uint64_t movi = static_cast<uint32_t>(record.movi_bytes);
  const uint64_t entries = static_cast<uint32_t>(record.index_entries);
  // Checked before any iterator is formed: the movi data, the 8-byte "idx1" head and 16 bytes an
  // entry must all lie in the file, else an empty form is returned.
  if (kHeaderSize + movi + 8 + 16 * entries > closed.size()) return open;
  record.index_entries = record.audio_chunks = record.video_frames = record.movi_bytes = 0;
  const auto header = BuildOpenHeader(record);
  open.avi.assign(header.begin(), header.end());
  open.avi.insert(open.avi.end(), closed.begin() + kHeaderSize, closed.begin() + kHeaderSize + movi);
  open.index.assign(closed.begin() + kHeaderSize + movi + 8, closed.begin() + kHeaderSize + movi + 8 + 16 * entries);
  for (size_t e = 0; e < open.index.size(); e += 16) {
    if (std::memcmp(open.index.data() + e, "00wb", 4) != 0) continue;
    le::PutTag(open.index.data() + e, "01wb");
    // An entry's offset counts from the "movi" tag, so it leads straight to the chunk's own id;
    // entry and chunk must carry the same tag.
    le::PutTag(open.avi.data() + kMoviIdOffset + le::Get32(open.index.data() + e + 8), "01wb");
  }
  return open;
}

}  // namespace palomer::recording_files::test
