// The main window with a map for the electronic-map window tests: the live
// devices of the live-view fixture, BMP pictures made by ImageMagick, and
// scenes and marks put straight into the main window's map index.
#pragma once

#include <QPoint>
#include <string>

#include "core/emap/emap_index.h"
#include "live_view/live_view_fixture.h"

class CVideo;
class EMapShowMain;

namespace palomer::test {

// A 24-bit BMP of `width` x `height` made by ImageMagick; its bytes.
QByteArray MakeBmp(const std::string& path, int width, int height, const char* colour = "skyblue");

class EMapTest : public LiveViewTest {
 protected:
  void SetUp() override;

  // A scene with a picture of the given size (top when parent is null).
  _SceneInfo* AddScene(const char* name, _SceneInfo* parent = nullptr, int width = 1200, int height = 900);
  // A mark of a channel at picture point (x, y), named `name`.
  _EmapChnlInfo* AddMark(_SceneInfo* scene, int channel_key, int x, int y, const char* name);

  EMapIndex& Index();
  EMapShowMain* Display();
  // The display made and shown by command 32904.
  EMapShowMain* ShowDisplay();
  CVideo* VideoOf(const _EmapChnlInfo* mark);
  // Waits until the window has shown `pictures` pictures.
  bool WaitForMapPictures(CVideo* window, long pictures = 3);

  std::string pictures_;
};

}  // namespace palomer::test
