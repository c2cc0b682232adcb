// The electronic map in memory: scenes (map pictures, in a tree), channel
// marks placed on them and one video record per mark. Owned by the main
// window; loaded from and saved to the database tables SceneInfo and
// EmapChnlInfo. The walks and removals here are the only ways the map's
// windows change the lists, so the invariants hold in one place: a channel
// lies on at most one scene, every mark has exactly one video record, and a
// removed scene takes the scenes and marks below it along.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace palomer {

class DeviceSession;

struct IdCounters;

struct _SceneInfo {
  std::int32_t KEY = 0;
  std::int32_t TYPE = 0;       // 0 top scene, otherwise child scene
  std::int32_t INDEX_KEY = 0;  // parent scene's KEY (0 for a top scene)
  char NAME[32] = {};
  char REMARK[64] = {};
  // The whole BMP file, shared (never copied) by every snapshot of the
  // map's rows and by a save under way.
  QByteArray picture;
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

// The live-video window of one mark as the index and the main window see
// it. Deleting it ends the window's channel, recording and device session.
class MapVideoWindow {
 public:
  virtual ~MapVideoWindow() = default;
  // Hides the window (its channel keeps running).
  virtual void HideVideo() = 0;
  // Gives the window the mark's NAME as its title.
  virtual void ShowMarkTitle() = 0;
  // The session the window plays over (null while it plays nothing): the
  // watch over the record drives pauses and resumes its recording as it
  // does the live view's.
  virtual DeviceSession* PlayingSession() const { return nullptr; }
  // Shows in the title whether the window's recording writes a file now.
  virtual void RefreshRecordTitle() {}
};

struct _VideoDisplayInfo {
  std::unique_ptr<MapVideoWindow> video;  // made when the mark's window is first opened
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
std::size_t PictureLength(const QByteArray& picture);

// ---- walks, in list order ----------------------------------------------------

// Scenes with TYPE 0.
std::vector<_SceneInfo*> TopScenes(const EMapIndex& index);
// Marks whose INDEX_KEY is the scene's KEY.
std::vector<_EmapChnlInfo*> MarksOfScene(const EMapIndex& index, const _SceneInfo& scene);
// Whether a mark places the channel (a negative key is never placed).
bool IsChannelPlaced(const EMapIndex& index, std::int32_t channel_key);
// The video record of a mark (null when none).
_VideoDisplayInfo* VideoOf(const EMapIndex& index, const _EmapChnlInfo* mark);
// The video records whose mark places the channel.
std::vector<_VideoDisplayInfo*> VideosOfChannel(const EMapIndex& index, std::int32_t channel_key);

// One item of the scene tree: a scene or a mark, with its depth.
struct SceneTreeEntry {
  int depth = 0;
  _SceneInfo* scene = nullptr;      // a scene item
  _EmapChnlInfo* mark = nullptr;    // a mark item
};
// The scene tree in display order: each top scene, then below every scene
// its child scenes (each followed by its own subtree) and then its marks.
// Each scene appears at most once, so duplicate keys or a parent loop in a
// damaged database cannot make the walk endless.
std::vector<SceneTreeEntry> SceneTreeOrder(const EMapIndex& index);
// The subtree of one scene in the same order (the scene first, depth 0).
std::vector<SceneTreeEntry> SceneSubtree(const EMapIndex& index, _SceneInfo* scene);

// ---- changes ----------------------------------------------------------------

// The next scene or mark key: the counter goes up by one first.
std::int32_t NextSceneKey(IdCounters& counters);
std::int32_t NextMarkKey(IdCounters& counters);
// Appends a mark with its video record.
_EmapChnlInfo* AddMark(EMapIndex& index, std::unique_ptr<_EmapChnlInfo> mark);
// Removes a mark and its video record (whose window closes first).
void RemoveMark(EMapIndex& index, _EmapChnlInfo* mark);
// Removes a scene with every scene and mark of its subtree.
void RemoveScene(EMapIndex& index, _SceneInfo* scene);
// Closes every map video window (channel, recording, session); the
// records stay.
void CloseMapVideos(EMapIndex& index);

}  // namespace palomer
