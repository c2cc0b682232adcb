#include "recording_helpers.h"

#include <gtest/gtest.h>

namespace palomer::test {

void Received::Add(void* handle, const char* data, int length) {
  std::lock_guard lock(mutex);
  blocks.push_back(length);
  handles.push_back(handle);
  if (length > 0) bytes.insert(bytes.end(), data, data + length);
  cv.notify_all();
}

bool Received::WaitFor(std::size_t count, std::chrono::seconds timeout) {
  std::unique_lock lock(mutex);
  return cv.wait_for(lock, timeout, [&] { return blocks.size() >= count; });
}

bool Received::WaitForEnd(std::chrono::seconds timeout) {
  std::unique_lock lock(mutex);
  return cv.wait_for(lock, timeout, [&] { return !blocks.empty() && blocks.back() == -1; });
}

std::vector<int> Received::Blocks() {
  std::lock_guard lock(mutex);
  return blocks;
}

int OnPlayback(JW_NET_PLAYBACK handle, int type, const char* data, int length, void* user) {
  EXPECT_EQ(type, 0);
  static_cast<Received*>(user)->Add(handle, data, length);
  return 0;
}

int OnFileData(void* user, const JW_NET_FILE_DATA_S* block) {
  auto* r = static_cast<Received*>(user);
  {
    std::lock_guard lock(r->mutex);
    r->totals.emplace_back(block->total_low, block->total_high);
  }
  r->Add(nullptr, block->data, block->length);
  return 0;
}

JW_NET_TIME_SPAN_S Span(uint32_t channel, JW_NET_TIME_S start, JW_NET_TIME_S end, uint32_t type) {
  JW_NET_TIME_SPAN_S s{};
  s.channel = channel;
  s.start = start;
  s.end = end;
  s.type = type;
  return s;
}

JW_NET_TIME_SPAN_S WholeDay(int year, int month, int day, uint32_t channel, uint32_t type) {
  const auto y = static_cast<uint8_t>(year - 2000);
  const auto m = static_cast<uint8_t>(month);
  const auto d = static_cast<uint8_t>(day);
  return Span(channel, {y, m, d, 0, 0, 0, 0}, {y, m, d, 0, 23, 59, 59}, type);
}

ipcsim::RecordedFile File(const std::string& name, int day, int hour, uint32_t channel_mask, uint32_t type,
                          std::size_t stream_size) {
  ipcsim::RecordedFile f;
  f.name = name;
  f.year = 2013;
  f.month = 5;
  f.day = day;
  f.start_hour = hour;
  f.end_hour = hour;
  f.end_minute = 30;
  f.channel_mask = channel_mask;
  f.record_type = type;
  f.stream.resize(stream_size);
  for (std::size_t i = 0; i < stream_size; ++i) f.stream[i] = static_cast<uint8_t>(i * 31 + day);
  return f;
}

}  // namespace palomer::test
