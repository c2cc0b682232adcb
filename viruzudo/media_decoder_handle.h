// The object behind every decoder handle, and the table of open handles: a
// handle the library did not give out (or one already closed) is refused
// rather than followed, and a handle closed while another thread is inside a
// call lives until that call returns.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "viruzudo/stream_decoder_manager.h"

namespace viruzudo {

struct MediaDecoderHandle {
  static constexpr int kLive = 0;
  static constexpr int kFile = 3;

  std::unique_ptr<StreamDecoderManager> live;
  int kind = kLive;
};

class DecoderHandleTable {
 public:
  static DecoderHandleTable& Get();

  void* Add(std::shared_ptr<MediaDecoderHandle> handle);
  std::shared_ptr<MediaDecoderHandle> Find(void* handle) const;
  // Takes the handle out of the table; the caller releases it.
  std::shared_ptr<MediaDecoderHandle> Remove(void* handle);

 private:
  mutable std::mutex lock_;
  std::unordered_map<void*, std::shared_ptr<MediaDecoderHandle>> handles_;
};

}  // namespace viruzudo
