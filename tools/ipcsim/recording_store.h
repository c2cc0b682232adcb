// The camera's recordings: recorded files with their channel, type, date,
// times and recorded-stream bytes, and the replies of the calendar and
// file-search commands built from them.
//
// Camera-side choices:
// - The calendar request is read as year - 2000 (byte 0) and month (byte 1);
//   the reply is the 32-bit day mask alone.
// - A search matches files whose channel mask shares a bit with the
//   request's (0 matches all), whose type equals the request's (3 or 0
//   match all), and whose times overlap the span; the reply is the count
//   and one 176-byte record per file.
// - A playback sends the first file that matches its span, whole; a clip
//   download sends the file named in its request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ipcsim {

inline constexpr std::size_t kFileRecordSize = 176;

struct RecordedFile {
  uint32_t channel_mask = 1;  // bit k = channel k + 1
  uint32_t record_type = 1;   // 1 common, 2 alarm
  std::string name;           // at most 127 bytes
  int year = 2013, month = 1, day = 1;
  int start_hour = 0, start_minute = 0, start_second = 0;
  int end_hour = 0, end_minute = 0, end_second = 0;
  std::vector<uint8_t> stream;  // the recorded-stream bytes sent by playback and download
};

// A search request or a playback span as the camera reads the 24 bytes.
struct SpanTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
struct Span {
  uint32_t channel = 0;
  SpanTime start;
  SpanTime end;
  uint32_t type = 0;
};
std::optional<Span> ParseSpan(const std::vector<uint8_t>& payload);

class RecordingStore {
 public:
  void Add(RecordedFile file) { files_.push_back(std::move(file)); }
  void Clear() { files_.clear(); }
  const std::vector<RecordedFile>& files() const { return files_; }

  uint32_t DayMask(int year, int month) const;
  std::vector<const RecordedFile*> Search(const Span& span) const;
  const RecordedFile* FindByName(const std::string& name) const;

 private:
  std::vector<RecordedFile> files_;
};

// The 176-byte search record of a file.
std::vector<uint8_t> FileRecord(const RecordedFile& file);
// Count, then the records.
std::vector<uint8_t> SearchReply(const std::vector<const RecordedFile*>& files);

}  // namespace ipcsim
