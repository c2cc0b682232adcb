// What the recording tests share: a recorder of playback and download
// callbacks, time spans and simulator recordings.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ipc_sim.h"
#include "jw_net.h"

namespace palomer::test {

// What a playback or download callback got.
struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> blocks;  // lengths, -1 for the end call
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> totals;  // download: (low, high) of each call
  std::vector<void*> handles;

  void Add(void* handle, const char* data, int length);
  bool WaitFor(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(20));
  bool WaitForEnd(std::chrono::seconds timeout = std::chrono::seconds(30));
  std::vector<int> Blocks();
};

int OnPlayback(JW_NET_PLAYBACK handle, int type, const char* data, int length, void* user);
int OnFileData(void* user, const JW_NET_FILE_DATA_S* block);

JW_NET_TIME_SPAN_S Span(uint32_t channel, JW_NET_TIME_S start, JW_NET_TIME_S end, uint32_t type);
JW_NET_TIME_SPAN_S WholeDay(int year, int month, int day, uint32_t channel = 1, uint32_t type = 3);

// A recording of 2013-05-<day> <hour>:00..<hour>:30 whose stream bytes count in a pattern.
ipcsim::RecordedFile File(const std::string& name, int day, int hour, uint32_t channel_mask = 1,
                          uint32_t type = 1, std::size_t stream_size = 1000);

}  // namespace palomer::test
