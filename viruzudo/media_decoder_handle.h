// The object behind every decoder handle (a live manager or a file player,
// never both), and the table of open handles.
#pragma once

#include <memory>

#include "viruzudo/file_player.h"
#include "viruzudo/handle_table.h"
#include "viruzudo/stream_decoder_manager.h"

namespace viruzudo {

struct MediaDecoderHandle {
  static constexpr int kLive = 0;
  static constexpr int kFile = 3;

  std::unique_ptr<StreamDecoderManager> live;
  std::unique_ptr<FilePlayer> file;
  int kind = kLive;
};

class DecoderHandleTable : public HandleTable<MediaDecoderHandle> {
 public:
  static DecoderHandleTable& Get();
};

}  // namespace viruzudo
