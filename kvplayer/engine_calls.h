// The player engine as the player window calls it: one table of the
// engine's 22 calls (plus the registration of the video area's sink). The
// program uses the engine library's table; window tests hand the window a
// scripted table instead.
#pragma once

#include "kvplayer_sdk.h"

namespace kvplayer {

struct EngineCalls {
  int (*Initialize)(uint32_t* handle);
  int (*Uninitialize)(uint32_t handle);
  int (*SetStateCallBack)(uint32_t handle, QZ_PLAYER_STATE_CALLBACK callback, void* user);
  int (*GetVolume)(uint32_t handle, int reserved, uint32_t* left, uint32_t* right);
  int (*SetVolume)(uint32_t handle, int reserved, uint32_t left, uint32_t right);
  int (*SetMute)(uint32_t handle, int reserved, int mute);
  int (*GetMediaAttr)(uint32_t handle, int reserved, PLAYER_MEDIA_ATTR* attr);
  int (*SetMediaAttr)(uint32_t handle, int reserved, const PLAYER_MEDIA_ATTR* attr);
  int (*SetDrawWnd)(uint32_t handle, QZ_PLAYER_WINDOW window);
  int (*OpenFile)(uint32_t handle, const char* path);
  int (*GetFileAttr)(uint32_t handle, PLAYER_FILE_ATTR* attr);
  int (*CloseFile)(uint32_t handle);
  int (*Stop)(uint32_t handle);
  int (*Pause)(uint32_t handle);
  int (*Play)(uint32_t handle, int reserved);
  int (*Fast)(uint32_t handle);
  int (*Slow)(uint32_t handle);
  int (*OneByOne)(uint32_t handle);
  int (*GetPlayPos)(uint32_t handle, uint32_t* position);
  int (*SetPlayPos)(uint32_t handle, uint32_t position);
  int (*GetState)(uint32_t handle, int reserved, uint32_t* state);
  int (*SnapBMP)(uint32_t handle, unsigned char* buffer, uint32_t* size);

  QZ_PLAYER_WINDOW (*RegisterVideoSink)(const QZ_PLAYER_VIDEO_SINK_S* sink, void* user);
  int (*UnregisterVideoSink)(QZ_PLAYER_WINDOW window);
};

// The engine library's own calls.
const EngineCalls& LibraryEngineCalls();

}  // namespace kvplayer
