// The library's C exports: each finds its instance by handle and calls it;
// no exception leaves the library.
#include <new>

#include "display/sink_registry.h"
#include "kvplayer_sdk.h"
#include "playersdk/engine_table.h"
#include "playersdk/player_engine.h"

namespace {

using playersdk::EngineTable;
using playersdk::PlayerEngine;

// Program sinks registered through the exports.
class ProgramSink : public platform::display::VideoSink {
 public:
  ProgramSink(const QZ_PLAYER_VIDEO_SINK_S& sink, void* user) : sink_(sink), user_(user) {}
  unsigned Capabilities() const override { return sink_.capabilities; }
  void Present(const platform::display::Picture& p) override {
    if (!sink_.present) return;
    QZ_PLAYER_PICTURE_S out{};
    out.format = static_cast<int>(p.format);
    out.width = p.width;
    out.height = p.height;
    out.pixels = p.pixels;
    out.stride = static_cast<int>(p.stride);
    out.y = p.y;
    out.u = p.u;
    out.v = p.v;
    out.y_stride = p.y_stride;
    out.uv_stride = p.uv_stride;
    out.aspect_num = p.aspect_num;
    out.aspect_den = p.aspect_den;
    sink_.present(user_, &out);
  }
  void Clear() override {
    if (sink_.clear) sink_.clear(user_);
  }

 private:
  const QZ_PLAYER_VIDEO_SINK_S sink_;
  void* const user_;
};

template <typename Call>
int WithEngine(uint32_t handle, Call&& call) {
  try {
    const auto engine = EngineTable::Get().Find(handle);
    if (!engine) return QZ_PLAYER_E_BAD_HANDLE;
    return call(*engine);
  } catch (const std::bad_alloc&) {
    return QZ_PLAYER_E_NO_MEMORY;
  } catch (...) {
    return QZ_PLAYER_E_RESOURCES;
  }
}

}  // namespace

extern "C" {

QZ_PLAYER_API QZ_PLAYER_WINDOW QZ_PLAYER_RegisterVideoSink(const QZ_PLAYER_VIDEO_SINK_S* sink, void* user) {
  if (!sink) return nullptr;
  try {
    return platform::display::SinkRegistry::Get().Register(std::make_shared<ProgramSink>(*sink, user));
  } catch (...) {
    return nullptr;
  }
}

QZ_PLAYER_API int QZ_PLAYER_UnregisterVideoSink(QZ_PLAYER_WINDOW window) {
  try {
    return platform::display::SinkRegistry::Get().Unregister(window) ? QZ_PLAYER_OK : QZ_PLAYER_E_NO_WINDOW;
  } catch (...) {
    return QZ_PLAYER_E_RESOURCES;
  }
}

QZ_PLAYER_API int QZ_PLAYER_Initialize(uint32_t* handle) {
  if (!handle) return QZ_PLAYER_E_BAD_ARGUMENT;
  try {
    auto engine = std::make_shared<PlayerEngine>();
    if (const int32_t s = engine->Start()) return s;
    const uint32_t h = EngineTable::Get().Add(engine);
    if (h == 0) {
      engine->Shutdown();
      return QZ_PLAYER_E_RESOURCES;
    }
    *handle = h;
    return QZ_PLAYER_OK;
  } catch (const std::bad_alloc&) {
    return QZ_PLAYER_E_NO_MEMORY;
  } catch (...) {
    return QZ_PLAYER_E_RESOURCES;
  }
}

QZ_PLAYER_API int QZ_PLAYER_Uninitialize(uint32_t handle) {
  try {
    const auto engine = EngineTable::Get().Find(handle);
    if (!engine) return QZ_PLAYER_E_BAD_HANDLE;
    if (const int32_t s = engine->Shutdown()) return s;  // from the callback
    EngineTable::Get().Remove(handle);
    return QZ_PLAYER_OK;
  } catch (...) {
    return QZ_PLAYER_E_RESOURCES;
  }
}

QZ_PLAYER_API int QZ_PLAYER_SetStateCallBack(uint32_t handle, QZ_PLAYER_STATE_CALLBACK callback, void* user) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.SetStateCallback(callback, user); });
}
QZ_PLAYER_API int QZ_PLAYER_GetVolume(uint32_t handle, int /*reserved*/, uint32_t* left, uint32_t* right) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.GetVolume(left, right); });
}
QZ_PLAYER_API int QZ_PLAYER_SetVolume(uint32_t handle, int /*reserved*/, uint32_t left, uint32_t right) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.SetVolume(left, right); });
}
QZ_PLAYER_API int QZ_PLAYER_SetMute(uint32_t handle, int /*reserved*/, int mute) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.SetMute(mute); });
}
QZ_PLAYER_API int QZ_PLAYER_GetMediaAttr(uint32_t handle, int /*reserved*/, PLAYER_MEDIA_ATTR* attr) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.GetMediaAttr(attr); });
}
QZ_PLAYER_API int QZ_PLAYER_SetMediaAttr(uint32_t handle, int /*reserved*/, const PLAYER_MEDIA_ATTR* attr) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.SetMediaAttr(attr); });
}
QZ_PLAYER_API int QZ_PLAYER_SetDrawWnd(uint32_t handle, QZ_PLAYER_WINDOW window) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.SetWindow(window); });
}
QZ_PLAYER_API int QZ_PLAYER_OpenFile(uint32_t handle, const char* path) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.OpenFile(path); });
}
QZ_PLAYER_API int QZ_PLAYER_GetFileAttr(uint32_t handle, PLAYER_FILE_ATTR* attr) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.GetFileAttr(attr); });
}
QZ_PLAYER_API int QZ_PLAYER_CloseFile(uint32_t handle) {
  return WithEngine(handle, [](PlayerEngine& e) { return e.CloseFile(); });
}
QZ_PLAYER_API int QZ_PLAYER_Stop(uint32_t handle) {
  return WithEngine(handle, [](PlayerEngine& e) { return e.Stop(); });
}
QZ_PLAYER_API int QZ_PLAYER_Pause(uint32_t handle) {
  return WithEngine(handle, [](PlayerEngine& e) { return e.Pause(); });
}
QZ_PLAYER_API int QZ_PLAYER_Play(uint32_t handle, int /*reserved*/) {
  return WithEngine(handle, [](PlayerEngine& e) { return e.Play(); });
}
QZ_PLAYER_API int QZ_PLAYER_Fast(uint32_t handle) {
  return WithEngine(handle, [](PlayerEngine& e) { return e.Fast(); });
}
QZ_PLAYER_API int QZ_PLAYER_Slow(uint32_t handle) {
  return WithEngine(handle, [](PlayerEngine& e) { return e.Slow(); });
}
QZ_PLAYER_API int QZ_PLAYER_OneByOne(uint32_t handle) {
  return WithEngine(handle, [](PlayerEngine& e) { return e.OneByOne(); });
}
QZ_PLAYER_API int QZ_PLAYER_GetPlayPos(uint32_t handle, uint32_t* position) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.GetPlayPos(position); });
}
QZ_PLAYER_API int QZ_PLAYER_SetPlayPos(uint32_t handle, uint32_t position) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.SetPlayPos(position); });
}
QZ_PLAYER_API int QZ_PLAYER_GetState(uint32_t handle, int /*reserved*/, uint32_t* state) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.GetState(state); });
}
QZ_PLAYER_API int QZ_PLAYER_SnapBMP(uint32_t handle, unsigned char* buffer, uint32_t* size) {
  return WithEngine(handle, [&](PlayerEngine& e) { return e.SnapBmp(buffer, size); });
}

}  // extern "C"
