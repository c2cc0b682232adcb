// Opening a file for play: only a regular file is opened (its type is looked
// at before it is opened), the source is chosen by the content (a device
// recording when the file begins with a recognised stream header, a raw H.264
// stream when the caller asks for one or the file begins as one, else
// whatever libavformat reads), and the file is accepted only when a picture
// of it decodes.
#pragma once

#include <memory>
#include <string>

#include "playersdk/media_source.h"
#include "playersdk/video_decoder.h"

namespace playersdk {

struct OpenedMedia {
  std::unique_ptr<MediaSource> source;
  std::unique_ptr<VideoDecoder> decoder;
};

// 0, QZ_PLAYER_E_FILE_OPEN or QZ_PLAYER_E_NOT_SUPPORTED.
int32_t OpenMedia(const std::string& path, bool raw_h264, int frames_per_second, OpenedMedia* media);

}  // namespace playersdk
