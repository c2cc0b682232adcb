#include "core/emap/emap_services.h"

#include <QString>
#include <QWidget>
#include <string>

#include "base_services/ado_interface.h"
#include "base_services/database_writer.h"
#include "core/emap/dlg_edit_emap.h"
#include "core/emap/emap_show_main.h"
#include "core/emap/emap_tables.h"
#include "core/emap/map_video_window.h"
#include "core/live_view/window_launcher.h"
#include "core/users/app_context.h"
#include "core/users/operator_notice.h"
#include "core/users/right_check.h"
#include "core/users/user_store.h"

namespace palomer {

EMapServices::EMapServices(const Hosts& hosts, const AppContext& app, QWidget* window,
                           std::function<void()> open_playback)
    : hosts_(hosts), app_(app), window_(window), open_playback_(std::move(open_playback)) {}

EMapServices::~EMapServices() = default;

EMapHosts EMapServices::HostsOfThis() {
  return EMapHosts{hosts_.context, hosts_.directory, hosts_.sessions, hosts_.launcher, *this};
}

void EMapServices::LoadTables(IdCounters* counters) {
  LoadSceneTable(app_.Database(), &index_, counters, writer_record_.get());
  LoadMarkTable(app_.Database(), &index_, counters);
  stored_rows_ = TableRowsOf(index_);
  posted_rows_ = stored_rows_;
}

void EMapServices::SaveTables(SaveFailureNotice::When when) {
  EMapTableRows rows = TableRowsOf(index_);
  posted_rows_ = rows;
  DatabaseWriter* writer = app_.DatabaseWrites();
  if (!writer) {
    std::string error;
    const bool saved = SaveEMapTableRows(app_.Database(), rows, &error);
    TablesSaved(rows, saved, error, when);
    return;
  }
  // The job carries the whole map; what it writes is worked out on the
  // writer's thread against what the tables hold there, so that any later
  // save of the map brings them to its own rows whatever came before.
  auto written = std::make_shared<const EMapTableRows>(std::move(rows));
  writer->Post([written, record = writer_record_](CADOInterface& db, std::string* error) {
    return SaveEMapTableRows(&db, *written, error, record.get());
  },
               [this, alive = std::weak_ptr<int>(alive_), written, when](bool saved, const std::string& error) {
                 if (alive.lock()) TablesSaved(*written, saved, error, when);
               },
               TextsOf(hosts_.context)("IDS_WHATMAPEDITS"), "the map's tables");
}

void EMapServices::TablesSaved(const EMapTableRows& rows, bool saved, const std::string& error,
                               SaveFailureNotice::When when) {
  unsaved_ = !saved;
  if (saved) {
    stored_rows_ = rows;
    return;
  }
  // The database is made in the data folder, the current folder.
  CADOInterface* db = app_.Database();
  const std::string file = db ? db->path() : std::string("MapDB.db");
  not_saved_.Tell(&hosts_.context, window_, [this](const QString& line) { hosts_.launcher.ShowNotice(line); }, file,
                  error, when);
}

bool EMapServices::SaveChangedTablesAtExit() {
  if (!unsaved_ && TableRowsOf(index_) == posted_rows_) return false;
  SaveTables(SaveFailureNotice::When::kAtExit);
  return true;
}

void EMapServices::ShowOrHide() {
  if (!CheckRight(hosts_.context, window_, kRightEMap)) return;
  if (!show_) {
    show_ = new EMapShowMain(HostsOfThis(), window_);
    show_->show();
  } else if (show_->isVisible()) {
    show_->hide();
  } else {
    show_->show();
  }
  if (!window_) return;
  window_->activateWindow();
  window_->setFocus();
}

void EMapServices::OnEditEMap() {
  if (!CheckRight(hosts_.context, window_, kRightEMap)) return;
  // The display lets go of the scenes and marks the editor may remove.
  if (show_) show_->Detach();
  const EMapTableRows before = TableRowsOf(index_);
  {
    DlgEditEMap editor(HostsOfThis(), window_);
    editor.exec();
  }
  // What the editor changed is written at once, not only at exit, so that
  // a program that ends without its exit keeps it; a save that failed is
  // tried again at the next close of the editor and at exit.
  if (unsaved_ || TableRowsOf(index_) != before) SaveTables();
  // The display shows what the editor left.
  if (show_) show_->Refresh();
}

void EMapServices::ClearEMapTables() {
  if (app_.DatabaseWrites()) {
    // The index empties at once; the tables follow off the window's thread.
    palomer::ClearEMapTables(nullptr, &index_);
    SaveTables();
  } else if (palomer::ClearEMapTables(app_.Database(), &index_)) {
    stored_rows_ = posted_rows_ = TableRowsOf(index_);
  }
  if (show_) show_->Refresh();
}

void EMapServices::OpenPlayback() {
  if (open_playback_) open_playback_();
}

void EMapServices::OpenMapVideo(_EmapChnlInfo* mark) {
  if (show_) show_->OpenMapVideo(mark);
}

void EMapServices::HideVideosOfChannel(int channel_id) {
  for (_VideoDisplayInfo* v : VideosOfChannel(index_, channel_id))
    if (v->video) v->video->HideVideo();
}

void EMapServices::TitleVideosOfChannel(int channel_id) {
  for (_VideoDisplayInfo* v : VideosOfChannel(index_, channel_id))
    if (v->video) v->video->ShowMarkTitle();
}

std::vector<DeviceSession*> EMapServices::VideoSessions() const {
  std::vector<DeviceSession*> out;
  for (const auto& v : index_.videos)
    if (DeviceSession* session = v && v->video ? v->video->PlayingSession() : nullptr) out.push_back(session);
  return out;
}

void EMapServices::RefreshRecordTitles() {
  for (const auto& v : index_.videos)
    if (v && v->video) v->video->RefreshRecordTitle();
}

void EMapServices::CloseWindows() {
  if (show_) show_->hide();
  CloseMapVideos(index_);
}

EMapShowMain* EMapServices::Window() const { return show_.data(); }

}  // namespace palomer
