// Recordings left in their open form when the program ended without closing
// them (a crash, a kill, a power cut): the header written when the data
// began, with zero sizes and counts, the chunks behind it, no "idx1" list,
// and the temporary ".indx" index beside them. Finishing one gives it what a
// writer gives a file it closes: the index list and the closed header with
// the counts and sizes of the chunks that reached the disk.
#pragma once

#include <cstdint>
#include <string>

namespace palomer::core::avi {

// Whether `path` is left open: its ".indx" lies beside it, or it holds at
// least 8 bytes and its RIFF size is 0.
bool IsOpenRecording(const std::string& path);

struct FinishResult {
  enum class Status {
    kNotOpen,     // closed already (or empty): untouched
    kFinished,    // finished and its ".indx" removed
    kInUse,       // a writer holds it open: untouched
    kUnreadable,  // no valid header, or it cannot be read: left as it is
    kFailed,      // a write failed: left open, to be finished another time
  };
  Status status = Status::kNotOpen;
  // The chunks up to the end of the temporary index came from it (whole and
  // matching the file); the rest were found by reading the chunks.
  bool from_index = false;
  uint32_t chunks = 0;     // chunks indexed in the finished file
  uint64_t cut_bytes = 0;  // bytes of a cut or unreadable chunk removed from the end
  std::string reason;      // why a file was left as it is or not finished
};

// Finishes `path` when it is left open. The chunks are the entries of the
// ".indx" when every entry lies in the file and names the chunk found at its
// offset (otherwise none of them), followed by the chunks read one after
// another behind them; reading stops at the first chunk that is cut short
// or malformed, and the file is cut there. A file whose header is not a
// recording header is left as it is. The file is locked while it is
// finished, and one a writer holds locked is left alone; its times are kept.
FinishResult FinishOpenRecording(const std::string& path);

}  // namespace palomer::core::avi
