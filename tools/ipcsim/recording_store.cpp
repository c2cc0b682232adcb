#include "recording_store.h"

#include <algorithm>
#include <cstring>

#include "device_frame.h"

namespace ipcsim {
namespace {

long long Stamp(int y, int mo, int d, int h, int mi, int s) {
  return ((((static_cast<long long>(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
}

}  // namespace

std::optional<Span> ParseSpan(const std::vector<uint8_t>& p) {
  if (p.size() < 24) return std::nullopt;
  Span s;
  s.channel = GetU32(p.data());
  s.year = 2000 + p[4];
  s.month = p[5];
  s.day = p[6];
  s.hour = p[8];
  s.minute = p[9];
  s.second = p[10];
  s.end_year = 2000 + p[11];
  s.end_month = p[12];
  s.end_day = p[13];
  s.end_hour = p[15];
  s.end_minute = p[16];
  s.end_second = p[17];
  s.type = GetU32(p.data() + 20);
  return s;
}

uint32_t RecordingStore::DayMask(int year, int month) const {
  uint32_t mask = 0;
  for (const auto& f : files_)
    if (f.year == year && f.month == month && f.day >= 1 && f.day <= 31) mask |= 1u << (f.day - 1);
  return mask;
}

std::vector<const RecordedFile*> RecordingStore::Search(const Span& span) const {
  const long long from = Stamp(span.year, span.month, span.day, span.hour, span.minute, span.second);
  const long long to =
      Stamp(span.end_year, span.end_month, span.end_day, span.end_hour, span.end_minute, span.end_second);
  std::vector<const RecordedFile*> out;
  for (const auto& f : files_) {
    if (span.channel != 0 && (span.channel & f.channel_mask) == 0) continue;
    if (span.type != 0 && span.type != 3 && span.type != f.record_type) continue;
    const long long start = Stamp(f.year, f.month, f.day, f.start_hour, f.start_minute, f.start_second);
    const long long end = Stamp(f.year, f.month, f.day, f.end_hour, f.end_minute, f.end_second);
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
