/*
 * Builds map data for the window tests: ImageMagick draws a picture file, its bytes go into a
 * scene, and marks refer to their scene by key. The helpers reach the index through the main
 * window in dlg_, so a test opens that window before adding scenes or marks. Keys come from the
 * directory's counters.
 */
#include "emap_fixture.h"

#include <filesystem>

#include "core/emap/emap_show_main.h"
#include "core/emap/map_video_window.h"
#include "core/live_view/video_surface_sink.h"
#include "core/emap/emap_services.h"
#include "frame/main_window/main_window.h"
#include "base_services/le_bytes.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer::test {

QByteArray MakeBmp(const std::string& path, int width, int height, const char* colour) {
  std::string out;
  const int status = RunCommand({"convert", "-size", std::to_string(width) + "x" + std::to_string(height),
                                 std::string("xc:") + colour, "-type", "TrueColor", "BMP3:" + path},
                                &out);
  EXPECT_EQ(status, 0) << out;
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

void EMapTest::SetUp() {
  LiveViewTest::SetUp();
  pictures_ = folders_.data + "pictures/";
  std::filesystem::create_directories(pictures_);
}

EMapIndex& EMapTest::Index() { return dlg_->Map().MapIndex(); }

_SceneInfo* EMapTest::AddScene(const char* name, _SceneInfo* parent, int width, int height) {
  auto s = std::make_unique<_SceneInfo>();
  s->KEY = NextSceneKey(dlg_->Directory().Lists().counters);
  // TYPE tells a child from a top scene, since INDEX_KEY 0 is also a real key: with a first scene
  // of KEY 0, its child gets TYPE 1 and INDEX_KEY 0.
  s->TYPE = parent ? 1 : 0;
  s->INDEX_KEY = parent ? parent->KEY : 0;
  le::SetText(s->NAME, name);
  s->picture = MakeBmp(pictures_ + name + ".bmp", width, height);
  Index().scenes.push_back(std::move(s));
  // The move left s null, so the pointer is read from the vector; it outlives later growth, which
  // moves only the unique_ptrs.
  return Index().scenes.back().get();
}

_EmapChnlInfo* EMapTest::AddMark(_SceneInfo* scene, int channel_key, int x, int y, const char* name) {
  auto m = std::make_unique<_EmapChnlInfo>();
  m->KEY = NextMarkKey(dlg_->Directory().Lists().counters);
  m->INDEX_KEY = scene->KEY;
  m->CHNL_KEY = channel_key;
  m->X_POS = static_cast<std::uint16_t>(x);
  m->Y_POS = static_cast<std::uint16_t>(y);
  le::SetText(m->NAME, name);
  // Qualified because the member AddMark hides the free function.
  return palomer::AddMark(Index(), std::move(m));
}

EMapShowMain* EMapTest::Display() { return dlg_->Map().Window(); }

EMapShowMain* EMapTest::ShowDisplay() {
  if (!Display() || !Display()->isVisible()) dlg_->OnShowEMap();
  EXPECT_TRUE(Display() && Display()->isVisible());
  return Display();
}

CVideo* EMapTest::VideoOf(const _EmapChnlInfo* mark) {
  _VideoDisplayInfo* v = palomer::VideoOf(Index(), mark);
  return v ? dynamic_cast<CVideo*>(v->video.get()) : nullptr;
}

bool EMapTest::WaitForMapPictures(CVideo* window, long pictures) {
  // A null window gives false at once, without waiting.
  return window && WaitFor([&] { return window->Sink()->Delivered() >= pictures; });
}

}  // namespace palomer::test
