#include "fake_engine.h"

#include <cstring>
#include <thread>

namespace kvplayer::test {
namespace {

constexpr uint32_t kHandle = 7;
int dummy_window = 0;

FakeEngine& F() { return Fake(); }
void Log(const std::string& call) { F().calls.push_back(call); }

int Initialize(uint32_t* handle) {
  Log("Initialize");
  *handle = kHandle;
  return 0;
}
int Uninitialize(uint32_t) {
  Log("Uninitialize");
  return 0;
}
int SetStateCallBack(uint32_t, QZ_PLAYER_STATE_CALLBACK callback, void* user) {
  Log("SetStateCallBack");
  F().callback = callback;
  F().user = user;
  return 0;
}
int GetVolume(uint32_t, int, uint32_t* left, uint32_t* right) {
  Log("GetVolume");
  *left = F().volume_left;
  *right = F().volume_right;
  return 0;
}
int SetVolume(uint32_t, int, uint32_t left, uint32_t right) {
  Log("SetVolume " + std::to_string(left) + " " + std::to_string(right));
  F().volume_set_left = left;
  F().volume_set_right = right;
  return 0;
}
int SetMute(uint32_t, int, int mute) {
  Log("SetMute " + std::to_string(mute));
  F().mute_set = mute;
  return 0;
}
int GetMediaAttr(uint32_t, int, PLAYER_MEDIA_ATTR* attr) {
  Log("GetMediaAttr");
  *attr = PLAYER_MEDIA_ATTR{};
  return 0;
}
int SetMediaAttr(uint32_t, int, const PLAYER_MEDIA_ATTR* attr) {
  Log("SetMediaAttr " + std::to_string(attr->words[0]));
  F().media_set = *attr;
  return 0;
}
int SetDrawWnd(uint32_t, QZ_PLAYER_WINDOW window) {
  Log("SetDrawWnd");
  F().window = window;
  return 0;
}
int OpenFile(uint32_t, const char* path) {
  Log("OpenFile");
  F().opened = path;
  if (F().open_result == 0) F().state = 1;
  return F().open_result;
}
int GetFileAttr(uint32_t, PLAYER_FILE_ATTR* attr) {
  Log("GetFileAttr");
  *attr = F().file_attr;
  return 0;
}
int CloseFile(uint32_t) {
  Log("CloseFile");
  F().state = 0;
  return 0;
}
int Stop(uint32_t) {
  Log("Stop");
  if (F().state != 0) F().state = 4;
  return 0;
}
int Pause(uint32_t) {
  Log("Pause");
  F().state = 2;
  return 0;
}
int Play(uint32_t, int) {
  Log("Play");
  if (F().play_result == 0) F().state = 3;
  return F().play_result;
}
int Fast(uint32_t) {
  Log("Fast");
  return F().fast_result;
}
int Slow(uint32_t) {
  Log("Slow");
  return F().slow_result;
}
int OneByOne(uint32_t) {
  Log("OneByOne");
  return F().step_result;
}
int GetPlayPos(uint32_t, uint32_t* position) {
  ++F().position_reads;
  if (F().position_result == 0) *position = F().position;
  return F().position_result;
}
int SetPlayPos(uint32_t, uint32_t position) {
  Log("SetPlayPos " + std::to_string(position));
  F().position_set = position;
  return 0;
}
int GetState(uint32_t, int, uint32_t* state) {
  *state = F().state;
  return 0;
}
int SnapBMP(uint32_t, unsigned char* buffer, uint32_t* size) {
  Log("SnapBMP");
  if (F().snapshot.empty() || F().snapshot.size() > *size) return -1;
  std::memcpy(buffer, F().snapshot.data(), F().snapshot.size());
  *size = static_cast<uint32_t>(F().snapshot.size());
  return 0;
}
QZ_PLAYER_WINDOW RegisterVideoSink(const QZ_PLAYER_VIDEO_SINK_S*, void*) { return &dummy_window; }
int UnregisterVideoSink(QZ_PLAYER_WINDOW) { return 0; }

}  // namespace

void FakeEngine::Report(uint32_t new_state, uint32_t event) {
  if (event == 0) state = new_state;
  std::thread([cb = callback, u = user, new_state, event] {
    if (cb) cb(0, event, new_state, u);
  }).join();
}

std::vector<std::string> FakeEngine::CallsNamed(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

int FakeEngine::Count(const std::string& name) const {
  int n = 0;
  for (const std::string& c : calls) n += c == name;
  return n;
}

FakeEngine& Fake() {
  static FakeEngine engine;
  return engine;
}

void ResetFake() { Fake() = FakeEngine{}; }

const EngineCalls& FakeEngineCalls() {
  static const EngineCalls calls{Initialize, Uninitialize, SetStateCallBack, GetVolume, SetVolume, SetMute,
                                 GetMediaAttr, SetMediaAttr, SetDrawWnd, OpenFile, GetFileAttr, CloseFile,
                                 Stop, Pause, Play, Fast, Slow, OneByOne, GetPlayPos, SetPlayPos, GetState,
                                 SnapBMP, RegisterVideoSink, UnregisterVideoSink};
  return calls;
}

}  // namespace kvplayer::test
