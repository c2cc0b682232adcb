// The player window's video area as the engine's video sink: registered
// through the engine's calls, it takes the decoded planes and hands them to
// the shared picture feed, which scales them to the area and shows the
// latest on the window's thread.
#pragma once

#include "engine_calls.h"
#include "ui/picture_feed.h"

class CVideoStatic;

namespace kvplayer {

class PlayerVideoSink {
 public:
  PlayerVideoSink(CVideoStatic* area, const EngineCalls& engine);
  // Unregisters: once this returns the engine never calls the sink again.
  ~PlayerVideoSink();
  PlayerVideoSink(const PlayerVideoSink&) = delete;
  PlayerVideoSink& operator=(const PlayerVideoSink&) = delete;

  // The window to give QZ_PLAYER_SetDrawWnd (null when registration failed).
  QZ_PLAYER_WINDOW Window() const { return window_; }
  palomer::ui::PictureFeed& Feed() { return feed_; }

 private:
  static void PresentCallback(void* user, const QZ_PLAYER_PICTURE_S* picture);
  static void ClearCallback(void* user);

  const EngineCalls& engine_;
  palomer::ui::PictureFeed feed_;
  QZ_PLAYER_VIDEO_SINK_S callbacks_{};
  QZ_PLAYER_WINDOW window_ = nullptr;
};

}  // namespace kvplayer
