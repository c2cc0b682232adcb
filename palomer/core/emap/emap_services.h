// EMapServices: the electronic map as the program runs it. It holds the map
// index (the scene and mark tables read at start, saved when the editor
// closes with changes and at exit; a save that fails is told and tried
// again at the next close of the editor and at exit), the
// display window (made on first use, shown and hidden by its command), the
// editor, the clearing of the tables, and what connecting, disconnecting
// and the start-up do to the marks' video windows. It is the host the map
// windows are built with; the remote playback command, which lives above
// this folder, comes in as a call.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "core/emap/emap_host.h"
#include "core/emap/emap_index.h"
#include "core/emap/emap_tables.h"
#include "core/users/save_failure_notice.h"

class EMapShowMain;
class QWidget;

namespace palomer {

class AppContext;
struct IdCounters;

class EMapServices : public EMapHost {
 public:
  // What the map windows are built with besides this host.
  struct Hosts {
    OperatorContext& context;
    DeviceDirectory& directory;
    SessionConnector& sessions;
    WindowLauncher& launcher;
  };

  // `window` is the main window: the map windows' parent, and the window
  // that keeps the focus when the display shows.
  EMapServices(const Hosts& hosts, const AppContext& app, QWidget* window, std::function<void()> open_playback);
  ~EMapServices() override;
  EMapServices(const EMapServices&) = delete;
  EMapServices& operator=(const EMapServices&) = delete;

  // Start-up: the scene table, then the mark table, into the index.
  void LoadTables(IdCounters* counters);
  // The scene and the mark table as the index holds them now, in one
  // transaction (at exit, and when the editor closes with changes), only
  // the rows that differ written, and flushed off the window's thread
  // through the database's writer
  // (at once where the run has none). A refusal is told when it comes,
  // with the database file and the database's reason: in a message box
  // the first time, in the notice window and log.txt each time; at exit
  // (`when`) the text says the changes are lost, as nothing saves them
  // later.
  void SaveTables(SaveFailureNotice::When when = SaveFailureNotice::When::kDuringRun);
  // At exit: saves the tables (SaveTables) only when the index differs
  // from what they were last loaded with or last given to be saved; the
  // editor's changes are given when it closes, so normally nothing is
  // written. True when a save was given.
  bool SaveChangedTablesAtExit();

  // Command 32904 and button 620 (the operator needs the map right): makes
  // the display on first use and shows it, or hides it when shown.
  void ShowOrHide();
  // The display window (null until first made).
  EMapShowMain* Window() const;
  // Opens a mark's live-video window (from the display's marks).
  void OpenMapVideo(_EmapChnlInfo* mark);
  // Hides the video windows of a channel's marks; gives them the mark's name.
  void HideVideosOfChannel(int channel_id);
  void TitleVideosOfChannel(int channel_id);
  // The sessions the marks' video windows play over.
  std::vector<DeviceSession*> VideoSessions() const;
  // Each mark window's title shows whether its recording writes a file now.
  void RefreshRecordTitles();
  // Hides the display and ends the marks' video windows (their channels,
  // recordings and sessions).
  void CloseWindows();

  EMapIndex& MapIndex() override { return index_; }
  void OnEditEMap() override;
  void ClearEMapTables() override;
  void OpenPlayback() override;

 private:
  EMapHosts HostsOfThis();
  // What a save of `rows` found.
  void TablesSaved(const EMapTableRows& rows, bool saved, const std::string& error, SaveFailureNotice::When when);

  Hosts hosts_;
  const AppContext& app_;
  QWidget* window_;
  std::function<void()> open_playback_;
  EMapIndex index_;
  QPointer<EMapShowMain> show_;
  // The last save failed: the tables lag behind the index.
  bool unsaved_ = false;
  // The rows the tables held at the last load or save, and those of the
  // last save given to the writer.
  EMapTableRows stored_rows_;
  EMapTableRows posted_rows_;
  // What the writer's connection last wrote into the tables (used on its
  // thread only).
  std::shared_ptr<EMapTablesWritten> writer_record_ = NewEMapTablesWritten();
  // Results of saves that come after this is gone are dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  SaveFailureNotice not_saved_{"IDS_MSGMAPSAVERETRY"};
};

}  // namespace palomer
