// The electronic map in memory: scenes (map pictures, in a tree), channel
// marks placed on them and one video record per mark. Owned by the main
// window; loaded from and saved to the database tables SceneInfo and
// EmapChnlInfo.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace palomer {

class CVideo;  // the live-video window of one mark

struct _SceneInfo {
  std::int32_t KEY = 0;
  std::int32_t TYPE = 0;       // 0 top scene, otherwise child scene
  std::int32_t INDEX_KEY = 0;  // parent scene's KEY (0 for a top scene)
  char NAME[32] = {};
  char REMARK[64] = {};
  std::vector<std::uint8_t> picture;  // the whole BMP file
};

struct _EmapChnlInfo {
  std::int32_t KEY = 0;
  std::int32_t INDEX_KEY = 0;  // the scene's KEY
  std::int32_t CHNL_KEY = 0;   // the channel's identifier
  char NAME[32] = {};
  char REMARK[64] = {};
  std::uint16_t X_POS = 0;
  std::uint16_t Y_POS = 0;
};

struct _VideoDisplayInfo {
  CVideo* video = nullptr;  // made when the mark's window is first needed
  _EmapChnlInfo* mark = nullptr;
  std::int32_t state = 0;
};

struct EMapIndex {
  std::vector<std::unique_ptr<_SceneInfo>> scenes;
  std::vector<std::unique_ptr<_EmapChnlInfo>> marks;
  std::vector<std::unique_ptr<_VideoDisplayInfo>> videos;
};

// The length a BMP file claims in its header (bytes 2 to 5, little-endian),
// cut to the bytes held; the bytes held when the header is too short.
std::size_t PictureLength(const std::vector<std::uint8_t>& picture);

}  // namespace palomer
