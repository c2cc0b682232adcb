// The recordings a simulated DVR keeps: per channel, recorded files (the
// 512-byte stream header, then stream chunks) with their day, time span
// and record type. They answer the calendar, the day search, downloads and
// playback by time.
//
// The 148-byte file record the search sends, as the program reads it:
//   0 file size (u32 LE), 4 record type (u32 LE), 8 channel mask (u32 LE,
//   bit c = channel c, 0-based), 12 file name (128 bytes, zero-padded),
//   140-142 start hour, minute, second, 143-145 end hour, minute, second,
//   146-147 zero.
// Record types: 0 common, 1 motion, 2 alarm input. Search types: 1 all,
// 2 common, 3 motion, 4 alarm input (others: all).
// File names carry the date at characters 17 to 22 (YYMMDD) and end in
// ".264": "/hdd00/p01/chNN/RYYMMDD_HHMMSS_K.264".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dvrsim {

struct LiveMedia;

struct ClockOfDay {
  std::uint8_t hour = 0, minute = 0, second = 0;
  int seconds() const { return hour * 3600 + minute * 60 + second; }
};

struct Recording {
  int channel = 0;  // 0-based
  std::uint8_t year = 24, month = 1, day = 1;  // year - 2000
  ClockOfDay start, end;
  std::uint32_t type = 0;
  std::string name;                // given by the store when empty
  std::vector<std::uint8_t> bytes; // the whole file
  // The chunks after the header and their time from the start (us). Empty:
  // everything after the header is one unit at the start.
  struct Unit {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::uint64_t at_us = 0;
  };
  std::vector<Unit> units;
};

inline constexpr std::size_t kFileRecordSize = 148;
inline constexpr std::size_t kHeaderBytes = 512;

class RecordingStore {
 public:
  // Keeps the recording; returns its file name.
  std::string Add(Recording recording);
  void Clear();
  std::size_t size() const;

  // Bit d - 1 set: day d of the month holds a recording.
  std::uint32_t Calendar(std::uint8_t year, std::uint8_t month) const;
  // The 148-byte records of one day whose span meets [from, to], for the
  // channels of `channel_mask` and the search type, by start time.
  std::vector<std::array<std::uint8_t, kFileRecordSize>> Search(
      std::uint32_t channel_mask, std::uint32_t search_type, std::uint8_t year,
      std::uint8_t month, std::uint8_t day, ClockOfDay from, ClockOfDay to) const;
  std::shared_ptr<const Recording> Find(const std::string& name) const;
  // The recordings of a channel and day whose span meets [from, to], by
  // start time.
  std::vector<std::shared_ptr<const Recording>> Span(int channel, std::uint8_t year,
                                                     std::uint8_t month, std::uint8_t day,
                                                     ClockOfDay from, ClockOfDay to) const;

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<const Recording>> recordings_;
};

// A recording of `seconds` made by the stream generator from `media` (the
// clip looped), starting at `start` on the given day.
Recording MakeRecording(const LiveMedia& media, int channel, std::uint8_t year,
                        std::uint8_t month, std::uint8_t day, ClockOfDay start, int seconds,
                        std::uint32_t type = 0);

}  // namespace dvrsim
