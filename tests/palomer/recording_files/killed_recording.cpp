/*
 * Starts a recording process, waits for its word that the files hold data and kills it with a
 * signal it cannot catch; a separate check judges a finished recording by its layout, its duration
 * and its decode.
 */
#include "killed_recording.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "avi_probe.h"
#include "finished_layout_check.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer::recording_files::test {

bool RecordAndKill(const std::string& child_program, const std::string& record_folder, int channels) {
  using namespace std::chrono_literals;
  palomer::test::ChildProcess child;
  if (!child.Start({child_program, record_folder, "--channels", std::to_string(channels)})) {
    ADD_FAILURE() << "cannot start " << child_program;
    return false;
  }
  bool recording = false;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!recording && std::chrono::steady_clock::now() < deadline) {
    const auto line = child.ReadLine(1s);
    // A missing line or any other text keeps the loop waiting; only this exact word ends it before
    // the deadline.
    recording = line && *line == "recording";
  }
  if (!recording) {
    ADD_FAILURE() << "the recording process never reported its files filled";
    return false;
  }
  if (::kill(child.pid(), SIGKILL) != 0) {
    ADD_FAILURE() << "cannot kill the recording process";
    return false;
  }
  const int status = child.Wait(60s);
  // A child that had already exited by itself would show an exit status here, not SIGKILL.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  return true;
}

void ExpectFinishedRecording(const std::string& path) {
  SCOPED_TRACE(path);
  EXPECT_FALSE(FileExists(path + ".indx"));
  FinishedCounts counts;
  EXPECT_EQ(CheckFinishedLayout(palomer::test::ReadFileBytes(path), &counts), "");
  EXPECT_GT(counts.video, 25u);
  EXPECT_GT(counts.audio, 0u);
  EXPECT_GE(counts.key_frames, 1u);
  // 0.081 s is just over two pictures of 40 ms.
  EXPECT_NEAR(ProbeDuration(path), counts.video / 25.0, 0.081) << "ffprobe's duration";
  EXPECT_EQ(DecodeErrors(path), "");
}

}  // namespace palomer::recording_files::test
