#include "playersdk/annexb_splitter.h"

#include <algorithm>
#include <cstring>

namespace playersdk {
namespace {

constexpr int kSliceNonIdr = 1, kSliceIdr = 5, kSei = 6, kSps = 7, kPps = 8, kDelimiter = 9;

// Types that begin a new access unit when they follow a picture's slices.
bool BeginsUnit(int type) { return type == kSei || type == kSps || type == kPps || type == kDelimiter || (type >= 14 && type <= 18); }

}  // namespace

void AnnexBSplitter::Reset(int64_t offset) {
  pending_.clear();
  pending_offset_ = offset;
  scanned_ = 0;
  nal_start_ = -1;
  current_ = AccessUnit{};
  current_has_slice_ = false;
  current_started_ = false;
  ready_.clear();
}

void AnnexBSplitter::Feed(const uint8_t* data, std::size_t length) {
  if (!data || length == 0) return;
  pending_.insert(pending_.end(), data, data + length);
  ScanNals();
}

void AnnexBSplitter::ScanNals() {
  const std::size_t size = pending_.size();
  std::size_t at = std::max<std::size_t>(scanned_, nal_start_ >= 0 ? static_cast<std::size_t>(nal_start_) + 3 : 0);
  while (at + 3 <= size) {
    // The next "00 00 01": find its 01, then look back.
    const void* one = std::memchr(pending_.data() + at + 2, 1, size - at - 2);
    if (!one) {
      at = size - 2;
      break;
    }
    const std::size_t p = static_cast<std::size_t>(static_cast<const uint8_t*>(one) - pending_.data()) - 2;
    if (pending_[p] != 0 || pending_[p + 1] != 0) {
      at = p + 1;
      continue;
    }
    // A four-byte start code begins at its leading zero.
    std::size_t code = p;
    if (code > 0 && pending_[code - 1] == 0 && (nal_start_ < 0 || code - 1 > static_cast<std::size_t>(nal_start_) + 2))
      --code;
    if (nal_start_ >= 0) TakeNal(static_cast<std::size_t>(nal_start_), code);
    nal_start_ = static_cast<int64_t>(code);
    at = p + 3;
  }
  scanned_ = at;
  // A NAL unit without end in sight is cut at the largest unit.
  if (nal_start_ >= 0 && size - static_cast<std::size_t>(nal_start_) > kMaxUnit) {
    TakeNal(static_cast<std::size_t>(nal_start_), size);
    nal_start_ = -1;
  }
  // Keep only the current NAL unit (or, before a start code, the last two
  // bytes, which may begin one).
  const std::size_t keep_from =
      nal_start_ >= 0 ? static_cast<std::size_t>(nal_start_) : (scanned_ > 2 ? scanned_ - 2 : 0);
  const std::size_t drop = std::min(keep_from, pending_.size());
  if (drop > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
    pending_offset_ += static_cast<int64_t>(drop);
    scanned_ -= std::min(scanned_, drop);
    if (nal_start_ >= 0) nal_start_ -= static_cast<int64_t>(drop);
  }
}

void AnnexBSplitter::TakeNal(std::size_t begin, std::size_t end) {
  // The header byte follows the start code's 01.
  std::size_t h = begin;
  while (h < end && pending_[h] == 0) ++h;
  if (h + 1 >= end) return;  // a start code alone
  const uint8_t header = pending_[h + 1];
  const int type = header & 0x1F;
  if (BeginsUnit(type)) {
    if (current_has_slice_) EndUnit();
  } else if (type == kSliceNonIdr || type == kSliceIdr || type == 2) {
    // first_mb_in_slice is ue(v): 0 when the first bit is 1.
    const bool first_slice = h + 2 < end && (pending_[h + 2] & 0x80) != 0;
    if (first_slice && current_has_slice_) EndUnit();
    current_has_slice_ = true;
    if (type == kSliceIdr) current_.key = true;
  }
  if (!current_started_) {
    current_.offset = pending_offset_ + static_cast<int64_t>(begin);
    current_started_ = true;
  }
  const std::size_t room = kMaxUnit - std::min(kMaxUnit, current_.bytes.size());
  const std::size_t n = std::min(room, end - begin);
  current_.bytes.insert(current_.bytes.end(), pending_.begin() + static_cast<std::ptrdiff_t>(begin),
                        pending_.begin() + static_cast<std::ptrdiff_t>(begin + n));
}

void AnnexBSplitter::EndUnit() {
  if (current_started_ && !current_.bytes.empty()) ready_.push_back(std::move(current_));
  current_ = AccessUnit{};
  current_has_slice_ = false;
  current_started_ = false;
}

void AnnexBSplitter::Finish() {
  if (nal_start_ >= 0) TakeNal(static_cast<std::size_t>(nal_start_), pending_.size());
  nal_start_ = -1;
  pending_offset_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  scanned_ = 0;
  EndUnit();
}

bool AnnexBSplitter::Next(AccessUnit* unit) {
  if (ready_.empty() || !unit) return false;
  *unit = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

}  // namespace playersdk
