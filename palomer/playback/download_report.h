// What each download of a queue came to, and the text the closing box shows
// for the queue: a heading and one line per file in the operator's words
// (whole; ended early by the device, by nothing arriving for the receive
// wait, or by a stop here, each with how much arrived and the file kept; a
// failed write; or why it did not start), from the language texts. No GUI
// toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "playback/playback_source.h"

namespace palomer::playback {

struct DownloadOutcome {
  // kCutShort: the device ended the download early; kSilent: nothing
  // arrived for `wait_seconds`, so it was ended; kStopped: it was stopped
  // on this computer (the device's session closed under it).
  enum class Kind { kComplete, kCutShort, kSilent, kStopped, kWriteFailed, kNotStarted };
  Kind kind = Kind::kNotStarted;
  std::string file;                 // the name of the AVI file the download aimed at
  std::string kept;                 // the file left on disk; empty: none
  std::uint64_t received = 0;       // stream bytes that arrived
  std::uint64_t expected = 0;       // the size the device announced, else the listed size
  std::int64_t received_ms = -1;    // playing time of what was written; -1 unknown
  std::int64_t span_seconds = 0;    // the recording's length as listed
  int wait_seconds = 0;             // kSilent: how long nothing arrived
  StartFailure failure;             // kNotStarted
};

// The language text of a key.
using TextOf = std::function<std::string(const char* key)>;

// "m:ss", or "h:mm:ss" from an hour on or when `hours` asks for it (to
// match a longer time beside it).
std::string DurationText(std::int64_t ms, bool hours = false);
// The playing time that arrived: the written time when known, else the
// listed span in proportion to the bytes.
std::int64_t ArrivedMs(const DownloadOutcome& outcome);

// One file's line.
std::string OutcomeLine(const DownloadOutcome& outcome, const TextOf& text);
// The closing box of a queue: "IDS_DOWNRESULT" when every file came whole,
// else "IDS_DOWNRESULT_INCOMPLETE", then a line per file in queue order.
std::string QueueReport(const std::vector<DownloadOutcome>& outcomes, const TextOf& text);

}  // namespace palomer::playback
