// The start-up pass over the record folder that finishes the recordings an
// ended run left open (recording_files/open_recording.h): it runs before the disk
// recycling's first run, so that what the recycling lists and deletes are
// finished files.
#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <string>

#include "recording_files/open_recording.h"

namespace palomer {

struct OpenRecordingsSummary {
  int found = 0;     // recordings found open
  int finished = 0;  // of them finished
  int left = 0;      // of them left as they are (unreadable, in use, a failed write)
};

// Told of every recording found open, finished or not.
using OpenRecordingReport =
    std::function<void(const std::string& path, const recording_files::FinishResult& result)>;

// Finishes every open recording below `record_folder` that is not among
// `in_use` (the files the recorders hold open); ends between two files once
// `stop` is set.
OpenRecordingsSummary FinishOpenRecordings(const std::string& record_folder,
                                           const std::set<std::string>& in_use, const std::atomic<bool>& stop,
                                           const OpenRecordingReport& report);

}  // namespace palomer
