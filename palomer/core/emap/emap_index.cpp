/*
 * Answers questions about the map index and changes it while keeping its records consistent.
 * Scenes and marks refer to their parent by key, and the tree order is worked out from these keys
 * on each call. The index owns the records and the functions hand out plain pointers, which end
 * with the removal of the record. Adding a mark also adds its video record, and removal takes
 * windows, video records, marks and scenes away in that order.
 */
#include "core/emap/emap_index.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "core/device_tree/device_list_file.h"

namespace palomer {
namespace {

// Child scenes and marks by the KEY they hang below, each in list order.
struct Branches {
  // Built once per walk, so finding what hangs below a scene does not search the full lists again.
  std::map<std::int32_t, std::vector<_SceneInfo*>> children;
  std::map<std::int32_t, std::vector<_EmapChnlInfo*>> marks;

  explicit Branches(const EMapIndex& index) {
    for (const auto& s : index.scenes)
      if (s && s->TYPE != 0) children[s->INDEX_KEY].push_back(s.get());
    for (const auto& m : index.marks)
      if (m) marks[m->INDEX_KEY].push_back(m.get());
  }
};

// Appends the subtree of `root` to `out`, without a scene already placed.
void Walk(const Branches& branches, _SceneInfo* root, int depth, std::unordered_set<const _SceneInfo*>& placed,
          std::vector<SceneTreeEntry>& out) {
  // An explicit stack: a long chain of child scenes does not use the call stack.
  struct Work {
    SceneTreeEntry entry;
  };
  std::vector<Work> stack{{{depth, root, nullptr}}};
  while (!stack.empty()) {
    // Copied before pop_back, which destroys the element.
    const SceneTreeEntry e = stack.back().entry;
    stack.pop_back();
    if (e.mark) {
      out.push_back(e);
      continue;
    }
    // A scene is listed once, so keys that form a loop cannot keep the walk running.
    if (!placed.insert(e.scene).second) continue;
    out.push_back(e);
    // Pushed in reverse: the child scenes come out first, in order, then the marks.
    if (auto m = branches.marks.find(e.scene->KEY); m != branches.marks.end())
      for (auto it = m->second.rbegin(); it != m->second.rend(); ++it)
        stack.push_back({{e.depth + 1, nullptr, *it}});
    // The last one pushed comes out first. For a scene with child scenes B and C and mark M the
    // pushes are M, C, B, so the output is B with its whole subtree, then C, then M.
    if (auto c = branches.children.find(e.scene->KEY); c != branches.children.end())
      for (auto it = c->second.rbegin(); it != c->second.rend(); ++it)
        if (!placed.count(*it)) stack.push_back({{e.depth + 1, *it, nullptr}});
  }
}

template <typename T>
void EraseRecord(std::vector<std::unique_ptr<T>>& list, const T* record) {
  list.erase(std::remove_if(list.begin(), list.end(), [record](const auto& p) { return p.get() == record; }),
             list.end());
}

}  // namespace

std::vector<_SceneInfo*> TopScenes(const EMapIndex& index) {
  std::vector<_SceneInfo*> out;
  for (const auto& s : index.scenes)
    if (s && s->TYPE == 0) out.push_back(s.get());
  return out;
}

std::vector<_EmapChnlInfo*> MarksOfScene(const EMapIndex& index, const _SceneInfo& scene) {
  std::vector<_EmapChnlInfo*> out;
  for (const auto& m : index.marks)
    if (m && m->INDEX_KEY == scene.KEY) out.push_back(m.get());
  return out;
}

bool IsChannelPlaced(const EMapIndex& index, std::int32_t channel_key) {
  // A negative key stands for no channel, so marks holding such a key do not count as placed.
  if (channel_key < 0) return false;
  return std::any_of(index.marks.begin(), index.marks.end(),
                     [channel_key](const auto& m) { return m && m->CHNL_KEY == channel_key; });
}

_VideoDisplayInfo* VideoOf(const EMapIndex& index, const _EmapChnlInfo* mark) {
  if (!mark) return nullptr;
  for (const auto& v : index.videos)
    if (v && v->mark == mark) return v.get();
  return nullptr;
}

std::vector<_VideoDisplayInfo*> VideosOfChannel(const EMapIndex& index, std::int32_t channel_key) {
  std::vector<_VideoDisplayInfo*> out;
  if (channel_key < 0) return out;
  for (const auto& v : index.videos)
    if (v && v->mark && v->mark->CHNL_KEY == channel_key) out.push_back(v.get());
  return out;
}

std::vector<SceneTreeEntry> SceneTreeOrder(const EMapIndex& index) {
  const Branches branches(index);
  std::unordered_set<const _SceneInfo*> placed;
  std::vector<SceneTreeEntry> out;
  // All top scenes share one placed set. A child scene whose INDEX_KEY leads to no listed scene
  // does not appear in the result.
  for (_SceneInfo* top : TopScenes(index)) Walk(branches, top, 0, placed, out);
  return out;
}

std::vector<SceneTreeEntry> SceneSubtree(const EMapIndex& index, _SceneInfo* scene) {
  std::vector<SceneTreeEntry> out;
  if (!scene) return out;
  const Branches branches(index);
  std::unordered_set<const _SceneInfo*> placed;
  Walk(branches, scene, 0, placed, out);
  return out;
}

// The counter holds the last key given out: at 7 this returns 8 and leaves 8.
std::int32_t NextSceneKey(IdCounters& counters) { return ++counters.scene; }
std::int32_t NextMarkKey(IdCounters& counters) { return ++counters.mark; }

_EmapChnlInfo* AddMark(EMapIndex& index, std::unique_ptr<_EmapChnlInfo> mark) {
  if (!mark) return nullptr;
  _EmapChnlInfo* m = mark.get();
  index.marks.push_back(std::move(mark));
  auto video = std::make_unique<_VideoDisplayInfo>();
  // VideoOf finds the record by this pointer, so a mark put into the list without AddMark would
  // have none.
  video->mark = m;
  index.videos.push_back(std::move(video));
  return m;
}

void RemoveMark(EMapIndex& index, _EmapChnlInfo* mark) {
  if (!mark) return;
  // The window goes before the mark it points to.
  for (auto& v : index.videos)
    if (v && v->mark == mark) v->video.reset();
  // Empty entries are swept out along with the mark's own record.
  index.videos.erase(std::remove_if(index.videos.begin(), index.videos.end(),
                                    [mark](const auto& v) { return !v || v->mark == mark; }),
                     index.videos.end());
  // Destroys the mark, so the caller's pointer must not be used afterwards.
  EraseRecord(index.marks, mark);
}

void RemoveScene(EMapIndex& index, _SceneInfo* scene) {
  if (!scene) return;
  // The list is taken before anything is erased, because the walk needs the parent links.
  const std::vector<SceneTreeEntry> subtree = SceneSubtree(index, scene);
  for (const SceneTreeEntry& e : subtree)
    if (e.mark) RemoveMark(index, e.mark);
  // Scenes go after all marks of the subtree; the given scene is the first entry and is destroyed
  // too.
  for (const SceneTreeEntry& e : subtree)
    if (e.scene) EraseRecord(index.scenes, e.scene);
}

void CloseMapVideos(EMapIndex& index) {
  // Only the windows are closed; the video records stay with their marks.
  for (auto& v : index.videos)
    if (v) v->video.reset();
}

}  // namespace palomer
