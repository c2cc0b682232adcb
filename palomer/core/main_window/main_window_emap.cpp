// The main window's part of the electronic map: the display window
// (command 32904 and button 620), the editor (command 32905 and the
// display's button 225), clearing the map tables, the marks' video windows
// and what connecting, disconnecting and the start-up do to them.
#include <QApplication>

#include "core/users/app_context.h"
#include "core/emap/dlg_edit_emap.h"
#include "core/emap/emap_show_main.h"
#include "core/emap/emap_tables.h"
#include "core/emap/map_video_window.h"
#include "core/main_window/main_window.h"

palomer::EMapHosts CBrenvikDlg::EMapHostsOfThis() {
  return palomer::EMapHosts{*this, *this, *this, *this, *this};
}

void CBrenvikDlg::OnShowEMap() {
  if (!CheckRight(palomer::kRightEMap)) return;
  if (!emap_show_) {
    emap_show_ = new EMapShowMain(EMapHostsOfThis(), this);
    emap_show_->show();
  } else if (emap_show_->isVisible()) {
    emap_show_->hide();
  } else {
    emap_show_->show();
  }
  activateWindow();
  setFocus();
}

void CBrenvikDlg::OnEditEMap() {
  if (!CheckRight(palomer::kRightEMap)) return;
  // The display lets go of the scenes and marks the editor may remove.
  if (emap_show_) emap_show_->Detach();
  {
    DlgEditEMap editor(EMapHostsOfThis(), this);
    editor.exec();
  }
  // The display shows what the editor left.
  if (emap_show_) emap_show_->Refresh();
}

void CBrenvikDlg::ClearEMapTables() {
  palomer::ClearEMapTables(app_.Database(), &map_index_);
  if (emap_show_) emap_show_->Refresh();
}

void CBrenvikDlg::OpenPlayback() { OnRemotePlayback(); }

void CBrenvikDlg::OpenMapVideo(palomer::_EmapChnlInfo* mark) {
  if (emap_show_) emap_show_->OpenMapVideo(mark);
}

void CBrenvikDlg::HideMapVideosOfChannel(int channel_id) {
  for (palomer::_VideoDisplayInfo* v : palomer::VideosOfChannel(map_index_, channel_id))
    if (v->video) v->video->HideVideo();
}

void CBrenvikDlg::TitleMapVideosOfChannel(int channel_id) {
  for (palomer::_VideoDisplayInfo* v : palomer::VideosOfChannel(map_index_, channel_id))
    if (v->video) v->video->ShowMarkTitle();
}

void CBrenvikDlg::CloseEMapWindows() {
  if (emap_show_) emap_show_->hide();
  palomer::CloseMapVideos(map_index_);
}

EMapShowMain* CBrenvikDlg::EMapWindow() const { return emap_show_.data(); }
