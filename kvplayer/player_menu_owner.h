// What the video host window asks of the player window: the right-click
// menu's items and the four commands it offers.
#pragma once

class QMenu;

class PlayerMenuOwner {
 public:
  virtual void AppendMenuItems(QMenu* menu) = 0;
  virtual void OnFileOpen() = 0;
  virtual void OnSettings() = 0;
  virtual void ToggleFullScreen() = 0;
  virtual void OnLanguage() = 0;

 protected:
  ~PlayerMenuOwner() = default;
};
