// CDlgDealRemoteFile: the remote playback window. The operator picks a
// connected DVR, NVR or camera-library NVR in the tree at the left; the
// calendar shows which days of the month hold recordings; a refresh or a
// search lists a day's recordings; a double click plays one in the current
// of four panes; checked rows are downloaded to AVI files.
//
// The window works on narrow hosts: the operator's context (texts, user,
// log, folders) and the device directory (the lists). Device calls run on
// one worker thread of the window; closing the window stops every pane and
// a running download, deletes the panes' local files and waits for the
// worker.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

#include "playback/device_worker.h"
#include "playback/playback_source.h"

class CDlgFileList;
class CDlgPlayBkCtrl;
class CDlgPlaybackOutput;
class CDlgSearchPannel;
class CIndexTreeCtrl_C;
class QTreeWidgetItem;

namespace palomer {
class DeviceDirectory;
class OperatorContext;
}  // namespace palomer

class CDlgDealRemoteFile : public QDialog {
  Q_OBJECT

 public:
  static constexpr std::uint32_t kNoDevice = 0x80060000u;

  CDlgDealRemoteFile(palomer::OperatorContext& context, palomer::DeviceDirectory& directory,
                     QWidget* parent = nullptr);
  ~CDlgDealRemoteFile() override;

  // Opens the window modally for an operator with the remote playback
  // right; without it the operator is told and nothing opens.
  static void Open(palomer::OperatorContext& context, palomer::DeviceDirectory& directory, QWidget* parent);

  // The tree's selection changed to `item` (null: nothing selected).
  void OnTreeSelChanged(QTreeWidgetItem* item);
  palomer::playback::PlaybackSource* Source() const { return source_.get(); }

  CIndexTreeCtrl_C* Tree() const { return tree_; }
  CDlgSearchPannel* Calendar() const { return panel_; }
  CDlgFileList* FileList() const { return files_; }
  CDlgPlayBkCtrl* Control() const { return control_; }
  CDlgPlaybackOutput* Panes() const { return panes_; }
  palomer::playback::DeviceWorker& Worker() { return worker_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UseSource(std::unique_ptr<palomer::playback::PlaybackSource> source);
  void Message(const char* key);

  palomer::OperatorContext& context_;
  palomer::DeviceDirectory& directory_;
  palomer::playback::DeviceWorker worker_;
  std::unique_ptr<palomer::playback::PlaybackSource> source_;
  CIndexTreeCtrl_C* tree_;
  CDlgPlaybackOutput* panes_;
  CDlgPlayBkCtrl* control_;
  CDlgSearchPannel* panel_;
  CDlgFileList* files_;
  QTreeWidgetItem* selected_ = nullptr;
};
