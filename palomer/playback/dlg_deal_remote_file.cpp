/*
 * Ties the device tree, panes, playback control, file list and calendar panel to one playback
 * source and one worker thread. A change of tree selection is checked first, then either gives the
 * parts a new source or leaves them with none. The window owns the source and the parts hold plain
 * pointers to it, so each change and the teardown stop playback and clear or delete the users
 * before the source goes.
 */
#include "playback/dlg_deal_remote_file.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QTreeWidgetItem>

#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_records.h"
#include "core/users/operator_context.h"
#include "core/users/user_store.h"
#include "devices/device_session.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_playback_output.h"
#include "playback/dlg_search_pannel.h"
#include "test_probe/test_probe.h"
#include "ui/file_list_ctrl.h"
#include "ui/message_box.h"
#include "ui/style_button.h"

namespace pb = palomer::playback;

CDlgDealRemoteFile::CDlgDealRemoteFile(palomer::OperatorContext& context, palomer::DeviceDirectory& directory,
                                       QWidget* parent)
    : QDialog(parent), context_(context), directory_(directory) {
  setWindowTitle(context_.GetLangText("IDS_BTN_PLAYBACK"));
  resize(1000, 625);
  tree_ = new CIndexTreeCtrl_C(this);
  tree_->setObjectName("PlaybackTree");
  palomer::DeviceLists& lists = directory_.Lists();
  tree_->SetLists(&lists.areas, &lists.devices);
  // Every project with its areas and devices (not only the first).
  tree_->FillTree(0);
  tree_->UpdateItemStates();
  tree_->setGeometry(10, 10, 150, 581);

  // The order matters: the file list takes the control by reference and the panel takes the file
  // list, so each must exist before the next is made.
  panes_ = new CDlgPlaybackOutput(this);
  panes_->setGeometry(170, 10, 538, 516);
  control_ = new CDlgPlayBkCtrl(context_, worker_, this);
  control_->setGeometry(170, 536, 540, 55);
  files_ = new CDlgFileList(context_, worker_, *control_, this);
  files_->setGeometry(718, 171, 274, 420);
  panel_ = new CDlgSearchPannel(context_, worker_, *files_, this);
  panel_->setGeometry(718, 2, 274, 165);
  control_->BindPanes(panes_);

  // Taken after the tree is filled and before the signal is connected, so filling the tree does
  // not reach OnTreeSelChanged.
  selected_ = tree_->currentItem();
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnTreeSelChanged(current); });
  palomer::ReportShownWhenReady(QStringLiteral("playback"), this,
                                {{"tree", tree_},
                                 {"search", files_->SearchButton()},
                                 {"selectall", files_->SelectAllBox()},
                                 {"list", files_->List()},
                                 {"download", files_->DownloadButton()}});
}

CDlgDealRemoteFile::~CDlgDealRemoteFile() {
  // The parts reach the worker and the source: they stop and go first.
  control_->StopAll();
  // Stop joins the thread, so no job is running when the parts are deleted. They are deleted here
  // by hand, users before what they use, because the base class would delete them as children only
  // after worker_ and source_ were destroyed.
  worker_.Stop();
  delete panel_;
  delete files_;
  delete control_;
  delete panes_;
}

void CDlgDealRemoteFile::Open(palomer::OperatorContext& context, palomer::DeviceDirectory& directory,
                              QWidget* parent) {
  if (!context.HasRight(palomer::kRightRemotePlayback)) {
    palomer::ui::MessageBox(parent, context.GetLangText("IDS_NOAUTH"), context.GetLangText("IDS_TIP"));
    return;
  }
  // The dialog lives on the stack: exec returns when it closes, and its destructor then ends the
  // worker before Open returns.
  CDlgDealRemoteFile dialog(context, directory, parent);
  dialog.exec();
}

void CDlgDealRemoteFile::Message(const char* key) {
  palomer::ui::MessageBox(this, context_.GetLangText(key), context_.GetLangText("IDS_TIP"));
}

// Swaps the source for all three parts; null leaves the window without a device. Playback stops
// and the rows go while the old source still exists.
void CDlgDealRemoteFile::UseSource(std::unique_ptr<pb::PlaybackSource> source) {
  control_->StopAll();
  files_->ClearRows();
  control_->SetSource(nullptr);
  files_->SetSource(nullptr);
  panel_->SetSource(nullptr);
  // This assignment destroys the old source, so the three parts had to let go of their pointers
  // above.
  source_ = std::move(source);
  control_->SetSource(source_.get());
  files_->SetSource(source_.get());
  panel_->SetSource(source_.get());
}

void CDlgDealRemoteFile::OnTreeSelChanged(QTreeWidgetItem* item) {
  if (item == selected_) return;
  // A running download keeps its device: the selection goes back to the former item. Signals are
  // blocked meanwhile, so that restoring it does not raise another change.
  if (source_ && files_->IsDownloading()) {
    Message("IDS_PBBUSY");
    const QSignalBlocker block(tree_);
    tree_->setCurrentItem(selected_);
    return;
  }
  selected_ = item;
  const palomer::_IndexMap* record = item ? palomer::DeviceTreeBase::Record(item) : nullptr;
  // The entry is cast only once its kind says device. For an area, as for no item at all, device
  // and session stay null and the window is emptied below.
  auto* device = record && record->kind == palomer::kItemDevice ? static_cast<palomer::_devInfo*>(record->entry)
                                                                 : nullptr;
  palomer::DeviceSession* session = device ? device->session : nullptr;
  if (!session) {
    // Not a usable device: the panes stop and the list and calendar empty.
    UseSource(nullptr);
    return;
  }
  // A single camera keeps no recordings; a DVR's login may not play them.
  const char* refusal = nullptr;
  if (!session->KeepsRecordings())
    refusal = "IDS_NOSUPPORTPLAYBACK";
  else if (!session->Permits(palomer::SessionRight::kRemotePlayback))
    refusal = "IDS_MSGPERMISSIONDENIED";
  if (refusal) {
    // The former device's playback stops before the message appears, and the window is left
    // without a source.
    UseSource(nullptr);
    Message(refusal);
    return;
  }
  UseSource(pb::MakePlaybackSource(*session));
}

void CDlgDealRemoteFile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x1A, 0x21, 0x29));
}

void CDlgDealRemoteFile::closeEvent(QCloseEvent* event) {
  // The panes stop as the window closes; the destructor calls this again before it ends the
  // worker.
  control_->StopAll();
  QDialog::closeEvent(event);
}

void CDlgDealRemoteFile::keyPressEvent(QKeyEvent* event) {
  // Enter does not close the window; Escape closes it as the close box does.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepted here and not passed on, since QDialog would press its default button on Enter.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
