#include "viruzudo/media_decoder_handle.h"

namespace viruzudo {

DecoderHandleTable& DecoderHandleTable::Get() {
  static DecoderHandleTable table;
  return table;
}

void* DecoderHandleTable::Add(std::shared_ptr<MediaDecoderHandle> handle) {
  void* key = handle.get();
  std::lock_guard<std::mutex> guard(lock_);
  handles_[key] = std::move(handle);
  return key;
}

std::shared_ptr<MediaDecoderHandle> DecoderHandleTable::Find(void* handle) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second;
}

std::shared_ptr<MediaDecoderHandle> DecoderHandleTable::Remove(void* handle) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return nullptr;
  auto taken = std::move(it->second);
  handles_.erase(it);
  return taken;
}

}  // namespace viruzudo
