// The map index without windows: key allocation, the scene-tree order with
// orphans and damaged data, removals with their video records, and reading
// picture files (BMPs made by ImageMagick).
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/device_tree/device_list_file.h"
#include "base_services/le_bytes.h"
#include "core/emap/emap_index.h"
#include "core/emap/emap_picture.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

_SceneInfo* Scene(EMapIndex& index, int key, int type, int parent, const char* name) {
  auto s = std::make_unique<_SceneInfo>();
  s->KEY = key;
  s->TYPE = type;
  s->INDEX_KEY = parent;
  le::SetText(s->NAME, name);
  s->picture = {'B', 'M'};
  index.scenes.push_back(std::move(s));
  return index.scenes.back().get();
}

_EmapChnlInfo* Mark(EMapIndex& index, int key, int scene, int channel) {
  auto m = std::make_unique<_EmapChnlInfo>();
  m->KEY = key;
  m->INDEX_KEY = scene;
  m->CHNL_KEY = channel;
  return AddMark(index, std::move(m));
}

// A video window that notes whether its mark was still there when it closed.
class FakeVideo : public MapVideoWindow {
 public:
  FakeVideo(const _EmapChnlInfo* mark, std::vector<int>* closed) : mark_(mark), closed_(closed) {}
  ~FakeVideo() override { closed_->push_back(mark_->CHNL_KEY); }
  void HideVideo() override {}
  void ShowMarkTitle() override {}

 private:
  const _EmapChnlInfo* mark_;
  std::vector<int>* closed_;
};

// "name:depth" for every entry of the walk.
std::vector<std::string> Walked(const std::vector<SceneTreeEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    out.push_back((e.scene ? std::string(e.scene->NAME) : "m" + std::to_string(e.mark->KEY)) + ":" +
                  std::to_string(e.depth));
  return out;
}

TEST(EMapIndex, KeysCountOnFromTheHighestAndAreNotGivenAgainInARun) {
  IdCounters empty;
  EXPECT_EQ(NextSceneKey(empty), 0);
  EXPECT_EQ(NextMarkKey(empty), 0);

  EMapIndex index;
  IdCounters counters;
  Scene(index, 3, 0, 0, "a");
  _SceneInfo* nine = Scene(index, 9, 0, 0, "b");
  counters.scene = 9;  // as the loader leaves it
  RemoveScene(index, nine);
  EXPECT_EQ(NextSceneKey(counters), 10);
}

TEST(EMapIndex, TheTreeOrderPutsChildScenesBeforeMarksAndLeavesOrphansOut) {
  EMapIndex index;
  Scene(index, 1, 0, 0, "A");
  Scene(index, 2, 1, 1, "A1");
  Scene(index, 3, 0, 0, "B");
  Scene(index, 4, 1, 2, "A1x");
  Scene(index, 5, 1, 1, "A2");
  Scene(index, 6, 1, 42, "orphan");
  Mark(index, 10, 1, 100);
  Mark(index, 11, 2, 101);
  Mark(index, 12, 42, 102);  // on no existing scene
  EXPECT_EQ(Walked(SceneTreeOrder(index)),
            (std::vector<std::string>{"A:0", "A1:1", "A1x:2", "m11:2", "A2:1", "m10:1", "B:0"}));
  EXPECT_TRUE(IsChannelPlaced(index, 102));
  EXPECT_FALSE(IsChannelPlaced(index, 103));
  EXPECT_FALSE(IsChannelPlaced(index, -1));
}

TEST(EMapIndex, DuplicateKeysAndParentLoopsAreWalkedOnce) {
  EMapIndex index;
  Scene(index, 1, 0, 0, "top");
  Scene(index, 1, 0, 0, "twin");   // the same key again
  Scene(index, 2, 1, 3, "loopA");  // 2 below 3 below 2, and below 1 too
  Scene(index, 3, 1, 2, "loopB");
  Scene(index, 4, 1, 1, "child");
  Scene(index, 2, 1, 1, "dupchild");
  const auto order = Walked(SceneTreeOrder(index));
  EXPECT_EQ(order, (std::vector<std::string>{"top:0", "child:1", "dupchild:1", "loopB:2", "loopA:3", "twin:0"}));
  // A long chain of child scenes is walked without deep recursion.
  EMapIndex chain;
  Scene(chain, 0, 0, 0, "root");
  for (int k = 1; k <= 200000; ++k) Scene(chain, k, 1, k - 1, "c");
  EXPECT_EQ(SceneTreeOrder(chain).size(), 200001u);
}

TEST(EMapIndex, RemovingATopSceneTakesItsSubtreeAndTheirVideoWindows) {
  EMapIndex index;
  _SceneInfo* top = Scene(index, 1, 0, 0, "top");
  Scene(index, 2, 1, 1, "level1");
  Scene(index, 3, 1, 2, "level2");
  Scene(index, 4, 0, 0, "other");
  Scene(index, 5, 1, 99, "orphan");
  for (auto [key, scene] : {std::pair{10, 1}, {11, 2}, {12, 3}, {13, 4}, {14, 99}}) Mark(index, key, scene, key + 100);
  std::vector<int> closed;
  for (auto& v : index.videos) v->video = std::make_unique<FakeVideo>(v->mark, &closed);

  RemoveScene(index, top);
  std::vector<std::string> scenes;
  for (const auto& s : index.scenes) scenes.push_back(s->NAME);
  EXPECT_EQ(scenes, (std::vector<std::string>{"other", "orphan"}));
  std::vector<int> marks;
  for (const auto& m : index.marks) marks.push_back(m->KEY);
  EXPECT_EQ(marks, (std::vector<int>{13, 14}));
  ASSERT_EQ(index.videos.size(), 2u);
  EXPECT_EQ(index.videos[0]->mark->KEY, 13);
  std::sort(closed.begin(), closed.end());
  EXPECT_EQ(closed, (std::vector<int>{110, 111, 112}));

  // Closing every window keeps the records.
  CloseMapVideos(index);
  EXPECT_EQ(closed.size(), 5u);
  EXPECT_EQ(index.videos.size(), 2u);
}

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::ScratchDir("emap_pictures") + "/"; }
  std::string Make(const char* name, const char* size) {
    const std::string path = dir_ + name;
    std::string out;
    EXPECT_EQ(test::RunCommand({"convert", "-size", size, "xc:orange", "-type", "TrueColor", "BMP3:" + path}, &out),
              0)
        << out;
    return path;
  }
  static void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  }
  std::string dir_;
};

TEST_F(PictureFiles, OnlyWholeBmpsThatDecodeAreTaken) {
  const std::string good = Make("good.bmp", "40x30");
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(good);
  ASSERT_EQ(bytes.size(), 54u + 40u * 30u * 3u);
  std::vector<std::uint8_t> longer = bytes;
  longer.resize(bytes.size() + 1000, 0xEE);
  Write(dir_ + "longer.bmp", longer);
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 100);
  Write(dir_ + "cut.bmp", cut);
  Write(dir_ + "text.bmp", {'h', 'e', 'l', 'l', 'o'});
  std::vector<std::uint8_t> claims_less = bytes;
  le::Put32(claims_less.data() + 2, 20);  // smaller than the headers
  Write(dir_ + "tiny.bmp", claims_less);
  ASSERT_EQ(test::RunCommand({"convert", "-size", "10x10", "xc:red", dir_ + "picture.png"}), 0);

  struct Case {
    const char* file;
    PictureRead result;
    std::size_t kept;
  };
  for (const Case& c : {Case{"good.bmp", PictureRead::kOk, bytes.size()},
                        Case{"longer.bmp", PictureRead::kOk, bytes.size()},
                        Case{"cut.bmp", PictureRead::kNotBmp, 0}, Case{"text.bmp", PictureRead::kNotBmp, 0},
                        Case{"tiny.bmp", PictureRead::kNotBmp, 0}, Case{"picture.png", PictureRead::kNotBmp, 0},
                        Case{"missing.bmp", PictureRead::kUnreadable, 0}}) {
    SCOPED_TRACE(c.file);
    QByteArray picture("\x01\x02\x03", 3);
    EXPECT_EQ(ReadPictureFile(QString::fromStdString(dir_ + c.file), &picture), c.result);
    EXPECT_EQ(static_cast<std::size_t>(picture.size()), c.result == PictureRead::kOk ? c.kept : 3u);
    if (c.result == PictureRead::kOk) EXPECT_EQ(DecodeScenePicture(picture).size(), QSize(40, 30));
  }
  // A folder is no picture file.
  QByteArray picture;
  EXPECT_NE(ReadPictureFile(QString::fromStdString(dir_), &picture), PictureRead::kOk);
  // Stored bytes that claim more than they hold decode as far as they go, or not at all.
  EXPECT_TRUE(DecodeScenePicture(QByteArray("BM\xFF\xFF\xFF\x7F", 6)).isNull());
}

}  // namespace
}  // namespace palomer
