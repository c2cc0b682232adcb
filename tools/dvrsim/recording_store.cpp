/*
 * Keeps recordings in memory as shared, constant objects and answers queries by scanning the list
 * under one lock. Search and Span copy the matching pointers out, then sort and encode after
 * releasing the lock, so their results outlive a Clear. MakeRecording is the producing side: it
 * builds a whole file from a looped clip, with the chunk times that playback needs, ready to be
 * passed to Add. A recording belongs to the single day it carries, and spans are compared in whole
 * seconds of that day.
 */
#include "recording_store.h"

#include <algorithm>
#include <cstdio>

#include "mkstream.h"
#include "mkstream_source.h"
#include "sim_wire.h"

namespace dvrsim {
namespace {

// Width of the name in the file record, including at least one closing zero.
constexpr std::size_t kNameField = 128;

// Both ends are inclusive: a recording that ends at 10:00:00 meets a span that starts at 10:00:00.
bool Meets(const Recording& r, ClockOfDay from, ClockOfDay to) {
  return r.start.seconds() <= to.seconds() && r.end.seconds() >= from.seconds();
}

bool TypeMatches(std::uint32_t search_type, std::uint32_t record_type) {
  switch (search_type) {
    case 2: return record_type == 0;
    case 3: return record_type == 1;
    case 4: return record_type == 2;
    default: return true;
  }
}

// Recordings with the same start stay in the order they were added.
void SortByStart(std::vector<std::shared_ptr<const Recording>>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a->start.seconds() < b->start.seconds();
  });
}

}  // namespace

std::string RecordingStore::Add(Recording recording) {
  std::lock_guard<std::mutex> guard(lock_);
  if (recording.name.empty()) {
    // The last number is the count of recordings already held, which tells apart files with the
    // same channel and start. The third one added, channel 0 on day 5 of month 1 of year 24 at
    // 08:30:00, becomes /hdd00/p01/ch01/R240105_083000_2.264.
    char name[kNameField];
    std::snprintf(name, sizeof name, "/hdd00/p01/ch%02d/R%02u%02u%02u_%02u%02u%02u_%zu.264",
                  recording.channel + 1, recording.year, recording.month, recording.day,
                  recording.start.hour, recording.start.minute, recording.start.second,
                  recordings_.size());
    recording.name = name;
  }
  // At most 127 characters remain, so the copy in Search ends before the hour at byte 140 and
  // leaves a zero behind it. Find compares against this shortened name, which is why it is
  // returned.
  recording.name.resize(std::min(recording.name.size(), kNameField - 1));
  recordings_.push_back(std::make_shared<const Recording>(std::move(recording)));
  return recordings_.back()->name;
}

void RecordingStore::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  recordings_.clear();
}

std::size_t RecordingStore::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return recordings_.size();
}

std::uint32_t RecordingStore::Calendar(std::uint8_t year, std::uint8_t month) const {
  std::lock_guard<std::mutex> guard(lock_);
  // Day 5 sets bit 4, value 0x10. The range check on the day keeps the shift between 0 and 30.
  std::uint32_t mask = 0;
  for (const auto& r : recordings_)
    if (r->year == year && r->month == month && r->day >= 1 && r->day <= 31)
      mask |= 1u << (r->day - 1);
  return mask;
}

std::vector<std::array<std::uint8_t, kFileRecordSize>> RecordingStore::Search(
    std::uint32_t channel_mask, std::uint32_t search_type, std::uint8_t year, std::uint8_t month,
    std::uint8_t day, ClockOfDay from, ClockOfDay to) const {
  std::vector<std::shared_ptr<const Recording>> found;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The channel is checked before the shift, which is undefined for negative counts or 32 and
    // above. A mask of 5 selects channels 0 and 2.
    for (const auto& r : recordings_)
      if (r->year == year && r->month == month && r->day == day && r->channel >= 0 &&
          r->channel < 32 && (channel_mask >> r->channel & 1) != 0 &&
          TypeMatches(search_type, r->type) && Meets(*r, from, to))
        found.push_back(r);
  }
  SortByStart(found);
  std::vector<std::array<std::uint8_t, kFileRecordSize>> records;
  records.reserve(found.size());
  for (const auto& r : found) {
    // Starts all zero, which supplies the padding after the name and the two last bytes.
    std::array<std::uint8_t, kFileRecordSize> rec{};
    // WriteLe grows this to 12 bytes, the part of the record ahead of the name.
    std::vector<std::uint8_t> words;
    WriteLe(words, 0, static_cast<std::uint32_t>(r->bytes.size()));
    WriteLe(words, 4, r->type);
    WriteLe(words, 8, 1u << r->channel);
    std::copy(words.begin(), words.end(), rec.begin());
    std::copy(r->name.begin(), r->name.end(), rec.begin() + 12);
    rec[140] = r->start.hour;
    rec[141] = r->start.minute;
    rec[142] = r->start.second;
    rec[143] = r->end.hour;
    rec[144] = r->end.minute;
    rec[145] = r->end.second;
    records.push_back(rec);
  }
  return records;
}

// The match is exact, and the earliest added recording wins when names repeat.
std::shared_ptr<const Recording> RecordingStore::Find(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& r : recordings_)
    if (r->name == name) return r;
  return nullptr;
}

std::vector<std::shared_ptr<const Recording>> RecordingStore::Span(
    int channel, std::uint8_t year, std::uint8_t month, std::uint8_t day, ClockOfDay from,
    ClockOfDay to) const {
  std::vector<std::shared_ptr<const Recording>> found;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& r : recordings_)
      if (r->channel == channel && r->year == year && r->month == month && r->day == day &&
          Meets(*r, from, to))
        found.push_back(r);
  }
  SortByStart(found);
  return found;
}

// `media.frame_interval_us` is a divisor and must not be 0, and `seconds` must not be negative
// since it is cast to an unsigned size.
Recording MakeRecording(const LiveMedia& media, int channel, std::uint8_t year,
                        std::uint8_t month, std::uint8_t day, ClockOfDay start, int seconds,
                        std::uint32_t type) {
  Recording r;
  r.channel = channel;
  r.year = year;
  r.month = month;
  r.day = day;
  r.start = start;
  // The end is held at 23:59:59 because a recording cannot run into the next day. A start of
  // 23:59:50 with 30 seconds ends there, though the file still gets 30 seconds of frames.
  const int end = std::min(start.seconds() + seconds, 24 * 3600 - 1);
  r.end = {static_cast<std::uint8_t>(end / 3600), static_cast<std::uint8_t>(end / 60 % 60),
           static_cast<std::uint8_t>(end % 60)};
  r.type = type;

  // The clip looped until it fills the span.
  const std::size_t frames =
      static_cast<std::size_t>(seconds) * 1000000u / media.frame_interval_us;
  // 10 seconds at an interval of 40000 us need 250 frames, so a clip of 100 units runs two and a
  // half times. An empty clip gives no video instead of looping forever.
  std::vector<mkstream::AccessUnit> video;
  for (std::size_t i = 0; !media.video.empty() && video.size() < frames; ++i)
    video.push_back(media.video[i % media.video.size()]);
  std::vector<std::int16_t> audio;
  const std::size_t samples = static_cast<std::size_t>(seconds) * 8000u;
  for (std::size_t i = 0; !media.audio.empty() && audio.size() < samples; ++i)
    audio.push_back(media.audio[i % media.audio.size()]);

  mkstream::HeaderOptions header;
  // When the pair of codes is not accepted, the model code is set alone.
  if (!mkstream::SetModel(header, media.model_code, media.stream_type_code))
    mkstream::SetModel(header, media.model_code);
  mkstream::StreamOptions options;
  options.stream_number = channel;
  options.frame_interval = media.frame_interval_us;
  options.audio = audio.empty() ? mkstream::AudioCoding::kNone : mkstream::AudioCoding::kG711Mu;
  const mkstream::Stream file = mkstream::MakeRecordedFile(header, video, audio, options);
  r.bytes = file.bytes;
  // Times are made relative to the first stamp, because playback adds them to the recording's
  // start of day.
  for (const mkstream::WrittenChunk& c : file.chunks)
    r.units.push_back({c.offset, c.size, c.time_stamp - options.first_time_stamp});
  return r;
}

}  // namespace dvrsim
