// Recordings of a process killed while it wrote them (avi_recording_child),
// and the checks a finished recording passes.
#pragma once

#include <string>

namespace palomer::recording_files::test {

// Runs `child_program` (avi_recording_child) on `record_folder` with
// `channels` channels and kills it with SIGKILL once every file holds data
// and writes go on. False (with a test failure) when it never got there.
bool RecordAndKill(const std::string& child_program, const std::string& record_folder, int channels);

// Checks a recording that was finished: no ".indx" beside it, the layout
// (CheckFinishedLayout) with video and audio, ffprobe's duration of its
// pictures at 25 a second, and a decode by ffmpeg without errors.
void ExpectFinishedRecording(const std::string& path);

}  // namespace palomer::recording_files::test
