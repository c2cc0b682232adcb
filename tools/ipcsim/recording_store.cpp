/*
 * Answers date and file queries from a plain list held in memory. A 24-byte request becomes a Span
 * in ParseSpan, Search narrows the list by channel, type and time, and SearchReply serialises the
 * hits. Search and FindByName hand out pointers into that list, so a later Add or Clear can leave
 * them dangling.
 */
#include "recording_store.h"

#include <algorithm>
#include <cstring>

#include "device_frame.h"

namespace ipcsim {
namespace {

// A number that orders times the way the calendar does.
long long Stamp(const SpanTime& t) {
  // Each factor exceeds the field's largest calendar value, so 31 January 23:59:59 sorts below 1
  // February 00:00:00. The result serves for comparing only; differences are not durations.
  return ((((static_cast<long long>(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) *
             60 +
         t.second;
}

}  // namespace

std::optional<Span> ParseSpan(const std::vector<uint8_t>& p) {
  // The last word read ends at byte 24. The two seven-byte times fill bytes 4 to 17, and bytes 18
  // and 19 are not read.
  if (p.size() < 24) return std::nullopt;
  // year - 2000, month, day, a zero byte, hour, minute, second
  auto time_at = [&](std::size_t at) {
    return SpanTime{2000 + p[at], p[at + 1], p[at + 2], p[at + 4], p[at + 5], p[at + 6]};
  };
  Span s;
  s.channel = GetU32(p.data());
  s.start = time_at(4);
  s.end = time_at(11);
  s.type = GetU32(p.data() + 20);
  return s;
}

uint32_t RecordingStore::DayMask(int year, int month) const {
  uint32_t mask = 0;
  // Day 1 sets bit 0 and day 31 sets bit 30; the range test keeps the shift valid.
  for (const auto& f : files_)
    if (f.year == year && f.month == month && f.day >= 1 && f.day <= 31) mask |= 1u << (f.day - 1);
  return mask;
}

std::vector<const RecordedFile*> RecordingStore::Search(const Span& span) const {
  const long long from = Stamp(span.start);
  const long long to = Stamp(span.end);
  std::vector<const RecordedFile*> out;
  for (const auto& f : files_) {
    if (span.channel != 0 && (span.channel & f.channel_mask) == 0) continue;
    if (span.type != 0 && span.type != 3 && span.type != f.record_type) continue;
    const long long start = Stamp({f.year, f.month, f.day, f.start_hour, f.start_minute, f.start_second});
    const long long end = Stamp({f.year, f.month, f.day, f.end_hour, f.end_minute, f.end_second});
    // Both ends count: a file ending at 10:00:00 matches a span starting at 10:00:00.
    if (end < from || start > to) continue;
    out.push_back(&f);
  }
  return out;
}

const RecordedFile* RecordingStore::FindByName(const std::string& name) const {
  for (const auto& f : files_)
    if (f.name == name) return &f;
  return nullptr;
}

std::vector<uint8_t> FileRecord(const RecordedFile& f) {
  std::vector<uint8_t> rec(kFileRecordSize, 0);
  PutU32(rec, 0, static_cast<uint32_t>(f.stream.size()));
  PutU32(rec, 8, f.record_type);
  PutU32(rec, 12, f.channel_mask);
  // Stopping at 127 bytes leaves byte 143 zero as the terminator, just before the times at 144.
  std::memcpy(rec.data() + 16, f.name.data(), std::min<std::size_t>(f.name.size(), 127));
  const int times[6] = {f.start_hour, f.start_minute, f.start_second, f.end_hour, f.end_minute, f.end_second};
  for (int i = 0; i < 6; ++i)
    PutU32(rec, 144 + 4 * static_cast<std::size_t>(i), static_cast<uint32_t>(times[i]));
  return rec;
}

std::vector<uint8_t> SearchReply(const std::vector<const RecordedFile*>& files) {
  std::vector<uint8_t> out;
  AppendU32(out, static_cast<uint32_t>(files.size()));
  for (const auto* f : files) {
    const auto rec = FileRecord(*f);
    out.insert(out.end(), rec.begin(), rec.end());
  }
  return out;
}

}  // namespace ipcsim
