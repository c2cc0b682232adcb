// CVideoHostWnd: the window behind the player's video area. It is the
// parent of the video pane, shows the right-click menu (open, settings,
// full screen, language) and hands its commands and the pane's
// double-click to the player window, its parent.
#pragma once

#include <QWidget>
#include <functional>

#include "ui/dlg_ctrl_id.h"

class QMenu;

class CVideoHostWnd : public QWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  static constexpr int kCmdOpen = 32771;
  static constexpr int kCmdFullScreen = 32772;
  static constexpr int kCmdSettings = 32773;
  static constexpr int kCmdLanguage = 32774;

  explicit CVideoHostWnd(QWidget* parent = nullptr);

  // Runs a menu command as the menu would.
  void OnCommand(int command);
  // Shows the right-click menu at a screen point (the menu is modal while it
  // is open). Tests see the menu through the hook before it shows.
  void ShowContextMenu(QPoint global);
  static void SetMenuShownHook(std::function<void(QMenu*)> hook);

 protected:
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
