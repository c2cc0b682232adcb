#include "playersdk/raw_h264_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace playersdk {
namespace {

constexpr std::size_t kBlock = 256 * 1024;

}  // namespace

std::unique_ptr<RawH264Source> RawH264Source::Open(const std::string& path, int frames_per_second) {
  std::unique_ptr<RawH264Source> s(new RawH264Source());
  s->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (s->fd_ < 0) return nullptr;
  struct stat st {};
  if (::fstat(s->fd_, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (frames_per_second < 1 || frames_per_second > 120) frames_per_second = 25;
  s->interval_us_ = 1000000 / frames_per_second;
  s->info_.byte_size = st.st_size;
  s->info_.by_bytes = true;
  // One pass over the file for the key frames and the number of pictures.
  s->splitter_.Reset(0);
  AccessUnit unit;
  int64_t units = 0;
  for (bool more = true; more;) {
    more = s->Fill();
    while (s->splitter_.Next(&unit)) {
      if (unit.key) s->keys_.push_back({unit.offset, units});
      ++units;
    }
  }
  s->info_.duration_us = units * s->interval_us_;
  s->info_.seekable = !s->keys_.empty();
  s->Seek(0);
  return s;
}

RawH264Source::~RawH264Source() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawH264Source::Fill() {
  if (finished_) return false;
  block_.resize(kBlock);
  ssize_t n;
  do {
    n = ::pread(fd_, block_.data(), block_.size(), read_at_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    splitter_.Finish();
    finished_ = true;
    return false;
  }
  read_at_ += n;
  splitter_.Feed(block_.data(), static_cast<std::size_t>(n));
  return true;
}

bool RawH264Source::Read(Packet* packet) {
  AccessUnit unit;
  while (!splitter_.Next(&unit)) {
    if (!Fill() && !splitter_.Next(&unit)) return false;
    if (!unit.bytes.empty()) break;
  }
  if (unit.bytes.empty()) return false;
  packet->kind = PacketKind::kVideo;
  packet->data = std::move(unit.bytes);
  packet->pts_us = packet->dts_us = unit_ * interval_us_;
  packet->duration_us = interval_us_;
  packet->position = unit.offset;
  packet->key = unit.key;
  ++unit_;
  return true;
}

bool RawH264Source::Seek(int64_t target) {
  // The last key frame at or before the target; the file's start before the first.
  Key from{0, 0};
  for (const Key& k : keys_) {
    if (k.offset > target) break;
    from = k;
  }
  if (target > 0 && keys_.empty()) return false;
  read_at_ = from.offset;
  unit_ = from.unit;
  finished_ = false;
  splitter_.Reset(from.offset);
  return true;
}

}  // namespace playersdk
