/*
 * Shows a map whose marks open live video or playback. The view creates the mark windows, and
 * these turn double-clicks and popup choices into calls of the view's callbacks. Each callback is
 * optional, and an unset one makes its command do nothing.
 */
#include "core/emap/display_map.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include "ui/menu_resources.h"

MapMarkChnlDisplay::MapMarkChnlDisplay(Dlg4EMapDisplay* view, palomer::_EmapChnlInfo* mark, QWidget* parent)
    : palomer::MapMarkWindow(view, mark, parent), display_(view) {}

std::unique_ptr<QMenu> MapMarkChnlDisplay::BuildContextMenu() {
  const auto text = [this](const char* key) { return display_->text ? display_->text(key) : QString(); };
  // Item 0 live video, item 1 playback.
  return palomer::ui::RelabelledPopup(
      kMenu, 0, {{kCmdLiveVideo, text("IDS_STRREPLAY_MAP")}, {kCmdPlayback, text("IDS_REALPLAY_MAP")}}, this);
}

void MapMarkChnlDisplay::OnCommand(int command) {
  if (command == kCmdLiveVideo) OnLiveVideo();
  if (command == kCmdPlayback) OnPlayback();
}

void MapMarkChnlDisplay::OnLiveVideo() {
  if (display_->open_video) display_->open_video(Mark());
}

void MapMarkChnlDisplay::OnPlayback() {
  if (display_->open_playback) display_->open_playback();
}

void MapMarkChnlDisplay::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) {
    Select();
  } else if (event->button() == Qt::RightButton) {
    // The right button selects too, so the popup belongs to the selected mark.
    Select();
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (!menu) return;
    QAction* chosen = menu->exec(event->globalPosition().toPoint());
    // The chosen action belongs to the menu, so its number is read before the menu is destroyed.
    // The menu is gone when the command runs.
    const int command = palomer::ui::MenuItemId(chosen);
    menu.reset();
    if (command > 0) OnCommand(command);
  }
}

void MapMarkChnlDisplay::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  // The first press of the double-click has already selected the mark.
  if (event->button() == Qt::LeftButton) OnLiveVideo();
}

Dlg4EMapDisplay::Dlg4EMapDisplay(palomer::EMapIndex* index, const QString& tooltip_title, QWidget* parent)
    : palomer::MapPictureView(index, tooltip_title, parent) {}

palomer::MapMarkWindow* Dlg4EMapDisplay::MakeMarkWindow(palomer::_EmapChnlInfo* mark) {
  return new MapMarkChnlDisplay(this, mark, Picture());
}
