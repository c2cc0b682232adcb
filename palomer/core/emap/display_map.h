// Dlg4EMapDisplay: the display's map, the picture of the selected scene with
// one MapMarkChnlDisplay per mark. A mark cannot be dragged here; a
// double-click opens its live-video window, and its right-button menu (menu
// 231) offers live video (32910) and remote playback (32909).
#pragma once

#include <functional>
#include <memory>

#include "core/emap/map_view.h"

class QMenu;

class Dlg4EMapDisplay;

class MapMarkChnlDisplay : public palomer::MapMarkWindow {
  Q_OBJECT

 public:
  enum Command { kCmdPlayback = 32909, kCmdLiveVideo = 32910 };
  static constexpr int kMenu = 231;
  MapMarkChnlDisplay(Dlg4EMapDisplay* view, palomer::_EmapChnlInfo* mark, QWidget* parent);

  // The right-button menu with its texts; null when menu 231 is missing.
  std::unique_ptr<QMenu> BuildContextMenu();
  void OnCommand(int command);
  void OnLiveVideo();
  void OnPlayback();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  Dlg4EMapDisplay* display_;
};

class Dlg4EMapDisplay : public palomer::MapPictureView {
  Q_OBJECT

 public:
  Dlg4EMapDisplay(palomer::EMapIndex* index, const QString& tooltip_title, QWidget* parent);

  // What the marks ask of the display window.
  std::function<QString(const char* key)> text;
  std::function<void(palomer::_EmapChnlInfo*)> open_video;
  std::function<void()> open_playback;

 protected:
  palomer::MapMarkWindow* MakeMarkWindow(palomer::_EmapChnlInfo* mark) override;
};
