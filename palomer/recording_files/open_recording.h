// Recordings left in their open form when the program ended without closing
// them (a crash, a kill, a power cut): the header written when the data
// began, with zero sizes and counts, the chunks behind it, no "idx1" list,
// and the temporary ".indx" index beside them. Finishing one gives it what a
// writer gives a file it closes: the index list and the closed header with
// the counts and sizes of the chunks that reached the disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace palomer::recording_files {

// Whether `path` is left open: its ".indx" lies beside it, it is empty (a
// recording that never began), or it holds at least 8 bytes and its RIFF
// size is 0.
bool IsOpenRecording(const std::string& path);

struct FinishResult {
  enum class Status {
    kNotOpen,     // closed already (or empty): untouched
    kFinished,    // finished and its ".indx" removed (or removed with it: `removed`)
    kInUse,       // a writer holds it open: untouched
    kUnreadable,  // no valid header, or it cannot be read: left as it is
    kFailed,      // a write failed: left open, to be finished another time
  };
  Status status = Status::kNotOpen;
  // Chunks taken from the temporary index (those its entries name whole in
  // the file); the rest were found by reading the chunks behind them.
  uint32_t indexed = 0;
  // The file held nothing to play (no bytes, or not one whole chunk: no
  // picture, no sound): it was removed with its ".indx"; `reason` says which.
  bool removed = false;
  uint32_t chunks = 0;     // chunks indexed in the finished file
  uint64_t cut_bytes = 0;  // bytes of a cut or unreadable chunk removed from the end
  std::string reason;      // why a file was left as it is or not finished
};

// Finishes `path` when it is left open. The chunks are the entries of the
// ".indx" from its start up to the last one that names the chunk found
// whole at its offset (only the chunk's head is read), followed by the
// chunks read one after another behind them (each video chunk's head of
// data to tell a key frame); reading stops at the first chunk that is cut
// short or malformed, and the file is cut there. A file without one whole
// chunk (an empty one too) is removed with its ".indx".
// A file whose header is not a recording header is left as it is. The file
// is locked while it is finished, and one a writer holds locked (or that
// cannot be locked) is left alone; its times are kept.
FinishResult FinishOpenRecording(const std::string& path);

// Removes every ".avi.indx" below `record_folder` (as deep as recordings
// lie) whose recording is gone; the paths removed. Ends early once `stop`
// is set.
std::vector<std::string> RemoveLoneIndexes(const std::string& record_folder, const std::atomic<bool>& stop);

}  // namespace palomer::recording_files
