/*
 * Lists a device's recordings and drives three flows from that list: search, playback and a
 * download queue. A search runs on the device worker and returns to the GUI thread as a queued
 * call, where the generation number tells whether its device is still the selected one. Playback
 * and downloads go through the play control, whose signals move the queue on or end it. The rows
 * vector and the list widget are filled in the same order, so one row number indexes both.
 */
#include "playback/dlg_file_list.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QTreeWidgetItem>
#include <ctime>

#include "base_services/size_text.h"
#include "core/users/operator_context.h"
#include "playback/device_worker.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/playback_source.h"
#include "test_probe/test_probe.h"
#include "ui/drop_button.h"
#include "ui/file_list_ctrl.h"
#include "ui/message_box.h"
#include "ui/resource_images.h"
#include "ui/style_button.h"

namespace pb = palomer::playback;

namespace {

constexpr int kRowIconsBitmap = 340;
// Written as unsigned and cast because the value is too large for a positive int; Search returns a
// signed status, and the two must compare equal.
constexpr int kBusyStatus = static_cast<int>(0x80F00003u);

pb::Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0, so both are shifted to calendar
  // numbers.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

CDlgFileList::CDlgFileList(palomer::OperatorContext& context, pb::DeviceWorker& worker, CDlgPlayBkCtrl& control,
                           QWidget* parent)
    : QWidget(parent), context_(context), worker_(worker), control_(control) {
  resize(274, 416);
  title_ = new QLabel(Text("IDS_STRFILELIST"), this);
  title_->setGeometry(2, 3, 100, 15);
  title_->setStyleSheet("color: #BBBAB8; font-weight: bold;");

  list_ = new CFileListCtrl(this);
  list_->SetDlgCtrlID(kIdList);
  list_->setColumnCount(4);
  list_->setHeaderLabels({QString(), Text("IDS_STRFILETIME"), Text("IDS_CHANNEL"), Text("IDS_FILESIZE")});
  list_->setColumnWidth(kColCheck, 21);
  list_->setColumnWidth(kColTime, 128);
  list_->setColumnWidth(kColChannel, 55);
  list_->setColumnWidth(kColSize, 70);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setGeometry(0, 52, 260, 326);
  list_->setStyleSheet("QTreeWidget { color: #FFFEFC; }");
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { PlaySelected(); });

  auto button = [this](StyleButton*& b, int id, const char* key) {
    b = new StyleButton(this);
    b->SetDlgCtrlID(id);
    b->setText(Text(key));
    b->LoadImage(512, "PNG", 69, 81, 95);
    b->SetTextColor(QColor(0xC6, 0xC5, 0xC8));
    b->resize(73, 22);
  };
  button(search_, kIdSearch, "IDS_STRSEARCH");
  button(download_, kIdDownload, "IDS_STRDOWNLOAD");
  button(replay_, kIdReplay, "IDS_STRREPLAY");
  connect(search_, &QAbstractButton::clicked, this, &CDlgFileList::OnSearch);
  connect(download_, &QAbstractButton::clicked, this, &CDlgFileList::OnDownload);
  connect(replay_, &QAbstractButton::clicked, this, &CDlgFileList::PlaySelected);
  search_->move(210, 24);
  const int w = width(), h = height();
  download_->move(w / 2 - 75, h - 28);
  replay_->move(w / 2 - 75 + 74, h - 28);

  select_all_ = new QCheckBox(this);
  select_all_->move(7, h - 28);
  select_all_->resize(select_all_->sizeHint().width(), 22);
  connect(select_all_, &QCheckBox::toggled, this, &CDlgFileList::OnSelectAll);
  select_all_label_ = new QLabel(Text("IDS_STRALLCHANNEL").left(4), this);
  select_all_label_->move(select_all_->x() + select_all_->width() + 2, h - 28 + 5);
  select_all_label_->setStyleSheet("color: #BBBAB8;");

  const QFont font("MS Shell Dlg", 9);
  channel_filter_ = new CDropButton(this);
  channel_filter_->Create(Text("IDS_STRALL"), QRect(2, 24, 100, 20), this, CDropButton::kDefaultSkin,
                          kIdChannelFilter, QColor(0x25, 0x26, 0x2B), QColor(0x25, 0x28, 0x2D), Qt::white,
                          QColor(0xFF, 0xFF, 0x96), font, QColor(0x25, 0x26, 0x2B));
  type_filter_ = new CDropButton(this);
  type_filter_->Create(Text("IDS_STR_ALLTYPE"), QRect(106, 24, 100, 20), this, CDropButton::kDefaultSkin,
                       kIdTypeFilter, QColor(0x25, 0x26, 0x2B), QColor(0x25, 0x28, 0x2D), Qt::white,
                       QColor(0xFF, 0xFF, 0x96), font, QColor(0x25, 0x26, 0x2B));
  for (CDropButton* b : {channel_filter_, type_filter_}) {
    b->SetPopupWidth(95);
    b->SetMaxPopupHeight(200);
    if (b->List()) b->List()->SetSelectionColor(QColor(0x3A, 0x82, 0xEE));
  }
  // A filter choice is only stored here; it takes effect when the next search reads it.
  connect(channel_filter_, &CDropButton::dropListSelect, this, [this](int, int index) { channel_choice_ = index; });
  connect(type_filter_, &CDropButton::dropListSelect, this, [this](int, int index) { type_choice_ = index; });

  const QImage strip = palomer::ui::CutOutKeyColour(palomer::ui::LoadBitmapResource(kRowIconsBitmap), 0xFFFFFF);
  // The strip holds four 15 by 15 pictures side by side, so icon 2 starts at x 30. If the strip is
  // missing, null images still fill the vector, which keeps icon numbers valid as indexes.
  for (int i = 0; i < 4; ++i) icons_.push_back(strip.isNull() ? QImage() : strip.copy(i * 15, 0, 15, 15));

  gap_timer_ = new QTimer(this);
  gap_timer_->setSingleShot(true);
  // Single shot: DownloadNext arms it anew for every queue entry, and StartQueueEntry runs when it
  // fires.
  gap_timer_->setInterval(1000);
  connect(gap_timer_, &QTimer::timeout, this, &CDlgFileList::StartQueueEntry);
  debounce_ = new QTimer(this);
  debounce_->setSingleShot(true);
  debounce_->setInterval(20);
  // Gives back the widgets that PlaySelected switched off.
  connect(debounce_, &QTimer::timeout, this, [this] {
    for (QWidget* wdg : std::initializer_list<QWidget*>{list_, select_all_, download_, replay_}) wdg->setEnabled(true);
  });

  connect(&control_, &CDlgPlayBkCtrl::downloadEnded, this, &CDlgFileList::OnDownloadEnded);
  connect(&control_, &CDlgPlayBkCtrl::downloadStopped, this, &CDlgFileList::OnDownloadStopped);
}

QString CDlgFileList::Text(const char* key) const { return context_.GetLangText(key); }

void CDlgFileList::Message(const QString& text) { palomer::ui::MessageBox(this, text, Text("IDS_TIP")); }

QTreeWidgetItem* CDlgFileList::Item(int row) const { return list_->topLevelItem(row); }

// Raising the generation makes the result of a search still on the worker count as failed when it
// arrives, so its rows never appear under the new device. The source is used through a plain
// pointer and is not deleted here.
void CDlgFileList::SetSource(pb::PlaybackSource* source) {
  source_ = source;
  ++generation_;
  if (source_) FillFilters();
}

void CDlgFileList::FillFilters() {
  channel_count_ = std::min(source_->ChannelCount(), 16);
  if (CDropList* l = channel_filter_->List()) {
    l->ResetContent();
    for (int i = 1; i <= channel_count_; ++i) l->InsertItem(QString::number(i), 0, Qt::white, QColor(0xFF, 0xFF, 0x96));
    l->InsertItem(Text("IDS_STRALL"), 0, Qt::white, QColor(0xFF, 0xFF, 0x96));
  }
  // The entry for all channels comes after the numbered ones, so its index equals the channel
  // count: with 4 channels, indexes 0 to 3 are channels 1 to 4 and index 4 is all.
  channel_choice_ = channel_count_;
  channel_filter_->OnDropListSelect(channel_count_);
  if (CDropList* l = type_filter_->List()) {
    l->ResetContent();
    // The index of the chosen entry goes unchanged to Search as the type, so the order of these
    // keys matters.
    for (const char* key : {"IDS_STR_ALLTYPE", "IDS_STRCOMMONTYPE", "IDS_STRMOTION", "IDS_IOSTATUSALARM"})
      l->InsertItem(Text(key), 0, Qt::white, QColor(0xFF, 0xFF, 0x96));
  }
  type_choice_ = 0;
  type_filter_->OnDropListSelect(0);
}

void CDlgFileList::ChooseChannel(int index) {
  channel_choice_ = index;
  channel_filter_->OnDropListSelect(index);
}

void CDlgFileList::ChooseType(int index) {
  type_choice_ = index;
  type_filter_->OnDropListSelect(index);
}

void CDlgFileList::ClearRows() {
  rows_.clear();
  list_->clear();
  playing_row_ = -1;
}

// The button is switched off first. Paths that start no search switch it back on at the end of
// this method; a started search returns early and leaves that to ShowRows.
void CDlgFileList::OnSearch() {
  search_->setEnabled(false);
  search_->setText(Text("IDS_STRSEARCHING"));
  if (IsDownloading()) {
    Message(Text("IDS_PBBUSY"));
  } else if (source_ && !searching_) {
    pb::Date day = source_->GetPlaybackDate();
    // Without a valid session date the search falls back to the current local day.
    if (!pb::IsValidDate(day)) day = Today();
    RunSearch(day);
    return;
  }
  search_->setEnabled(true);
  search_->setText(Text("IDS_STRSEARCH"));
}

// Every path leads to a searchFinished signal, at once when the search is refused or from ShowRows
// when it ran, so a listener that waits for it is not left waiting.
void CDlgFileList::SearchDay(const pb::Date& day) {
  searched_date_ = day;
  if (IsDownloading()) {
    Message(Text("IDS_PBBUSY"));
    emit searchFinished();
    return;
  }
  if (!source_ || searching_) {
    emit searchFinished();
    return;
  }
  search_->setEnabled(false);
  search_->setText(Text("IDS_STRSEARCHING"));
  RunSearch(day);
}

void CDlgFileList::ClearForDay() {
  if (IsDownloading()) {
    Message(Text("IDS_PBBUSY"));
    return;
  }
  list_->clear();
  rows_.clear();
}

void CDlgFileList::RunSearch(const pb::Date& day) {
  searching_ = true;
  searched_date_ = day;
  rows_.clear();
  list_->clear();
  // The mask, type, source and generation are copied on the GUI thread, because the operator can
  // change the filters or the device while the worker is still searching.
  const std::uint32_t mask = pb::ChannelMaskForChoice(channel_choice_, channel_count_);
  const int type = type_choice_;
  pb::PlaybackSource* source = source_;
  const int generation = generation_;
  const bool queued = worker_.Run([this, source, day, mask, type, generation] {
    std::vector<pb::RecordingRow> rows;
    const int status = source->Search(day, mask, type, &rows);
    // Widgets may only be touched on the GUI thread, hence the queued call. The inner lambda is
    // mutable so that the rows can be moved on instead of copied.
    QMetaObject::invokeMethod(
        this,
        [this, day, status, generation, rows = std::move(rows)]() mutable {
          // Rows of a device no longer selected are not shown.
          ShowRows(day, generation == generation_ ? status : -1, std::move(rows));
        },
        Qt::QueuedConnection);
  });
  // If the worker does not take the job, the search is ended here; otherwise searching_ would stay
  // set and block later searches.
  if (!queued) ShowRows(day, -1, {});
}

// Common end of a search, good or bad. With a status other than 0 the list stays empty, since
// RunSearch has already cleared it, but the button and the waiting listeners are still served.
void CDlgFileList::ShowRows(const pb::Date& day, int status, std::vector<pb::RecordingRow> rows) {
  searching_ = false;
  if (status == kBusyStatus && source_ && source_->kind() == pb::PlaybackSource::kDvr) Message(Text("IDS_MSGPARASEND"));
  if (status == 0 && source_) {
    // The rows must be in place before the loop, because UpdateRowTexts reads them. An item built
    // with the list as parent is appended to it, so item i belongs to row i.
    rows_ = std::move(rows);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      auto* item = new QTreeWidgetItem(list_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(kColCheck, Qt::Unchecked);
      UpdateRowTexts(static_cast<int>(i));
    }
    if (day == marked_date_ && playing_row_ >= 0) SetPlayingRow(playing_row_, 1);
  }
  ReportRows();
  emit searchFinished();
  search_->setEnabled(true);
  search_->setText(Text("IDS_STRSEARCH"));
}

void CDlgFileList::ReportRows() const {
  if (!palomer::TestProbeEnabled()) return;
  std::vector<QStringList> rows;
  // The texts are read back from the widget, not from rows_, so the probe gets what is really
  // displayed.
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    rows.push_back({list_->topLevelItem(i)->text(kColTime), list_->topLevelItem(i)->text(kColChannel)});
  palomer::ReportRows(QStringLiteral("playback"), rows);
}

void CDlgFileList::UpdateRowTexts(int row) {
  QTreeWidgetItem* item = Item(row);
  if (!item || row < 0 || row >= static_cast<int>(rows_.size())) return;
  const pb::RecordingRow& r = rows_[static_cast<std::size_t>(row)];
  item->setText(kColTime, QString::fromStdString(pb::TimeText(r)));
  item->setText(kColChannel, QString::fromStdString(pb::ChannelText(r)));
  item->setText(kColSize, QString::fromStdString(palomer::SizeText(r.size, palomer::SizeStyle::kShort)));
}

void CDlgFileList::SetRowIcon(int row, int icon) {
  QTreeWidgetItem* item = Item(row);
  if (!item || icon < 0 || icon >= static_cast<int>(icons_.size())) return;
  item->setIcon(kColTime, QIcon(QPixmap::fromImage(icons_[static_cast<std::size_t>(icon)])));
  // The icon number is stored beside the icon because a QIcon cannot tell which picture it was
  // made from.
  item->setData(kColTime, Qt::UserRole, icon);
}

// With mark 1 the playing icon moves to the given row. With mark 0 the old row only gets its type
// icon back and stays remembered as the playing row. Row -1 forgets the playing row altogether.
void CDlgFileList::SetPlayingRow(int row, int mark) {
  if (playing_row_ >= 0) {
    const bool exists = playing_row_ < static_cast<int>(rows_.size());
    const std::uint32_t type = exists ? rows_[static_cast<std::size_t>(playing_row_)].record_type : 0;
    if (type == 0) marked_date_ = searched_date_;
    if (exists) SetRowIcon(playing_row_, pb::RowIcon(type));
  }
  if (row == -1) {
    playing_row_ = -1;
    return;
  }
  if (mark == 1) {
    playing_row_ = row;
    SetRowIcon(row, pb::kPlayingIcon);
  }
}

void CDlgFileList::PlaySelected() {
  // A second request within the 20 ms of the timer is dropped, such as a double click followed at
  // once by the replay button.
  if (debounce_->isActive()) return;
  for (QWidget* wdg : std::initializer_list<QWidget*>{list_, select_all_, download_, replay_}) wdg->setEnabled(false);
  // The timer is started before the checks below, so the widgets come back whichever of the early
  // returns is taken.
  debounce_->start();
  QTreeWidgetItem* item = list_->currentItem();
  if (!item || !item->isSelected()) {
    // The current item need not be selected in Qt; the first selected item is used then.
    const auto selected = list_->selectedItems();
    item = selected.isEmpty() ? nullptr : selected.front();
  }
  if (!item || !source_) return;
  const int row = list_->indexOfTopLevelItem(item);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  // A recording that already plays or is starting in some pane is not opened a second time.
  if (control_.FindPlayingFile(rows_[static_cast<std::size_t>(row)].name) >= 0) return;
  if (pb::ChannelIndexOf(rows_[static_cast<std::size_t>(row)]) < 0) return;
  // On a DVR the row goes through TrimOverlap before it is played; when that returns true the
  // row's texts are written again from the stored entry.
  if (source_->kind() == pb::PlaybackSource::kDvr && pb::TrimOverlap(rows_, static_cast<std::size_t>(row)))
    UpdateRowTexts(row);
  // The start finishes later on the worker, so the row is marked only from the callback. By then a
  // new search may have left fewer rows, hence the range check.
  control_.PlayRecording(rows_[static_cast<std::size_t>(row)], searched_date_, [this, row](bool ok) {
    if (ok && row < static_cast<int>(rows_.size())) SetPlayingRow(row, 1);
  });
}

void CDlgFileList::OnSelectAll(bool checked) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    list_->topLevelItem(i)->setCheckState(kColCheck, checked ? Qt::Checked : Qt::Unchecked);
}

void CDlgFileList::SetChecked(int row, bool checked) {
  if (QTreeWidgetItem* item = Item(row)) item->setCheckState(kColCheck, checked ? Qt::Checked : Qt::Unchecked);
}

// ---- download queue ------------------------------------------------------------

void CDlgFileList::OnDownload() {
  if (queue_running_) {
    // The timer goes first, so that an entry waiting out its gap does not start. Between two files
    // no download is active and StopDownload sends no signal, so EndQueue has to be called here as
    // well.
    gap_timer_->stop();
    control_.StopDownload();
    EndQueue(false);
    return;
  }
  queue_.clear();
  outcomes_.clear();
  for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(rows_.size()); ++i) {
    const pb::RecordingRow& r = rows_[static_cast<std::size_t>(i)];
    // The rows are copied into the queue, so a later change to the list does not alter what is
    // downloaded.
    if (Item(i)->checkState(kColCheck) == Qt::Checked && pb::ChannelIndexOf(r) >= 0) queue_.push_back(r);
  }
  if (queue_.empty()) return;
  download_->setText(Text("IDS_STRSTOP"));
  queue_running_ = true;
  queue_pos_ = 0;
  DownloadNext();
}

void CDlgFileList::DownloadNext() {
  emit calendarEnabled(false);
  // With three entries, the fourth call finds position 3, past the last entry, and ends the queue
  // with its report.
  if (queue_pos_ >= queue_.size()) {
    EndQueue(true);
    return;
  }
  gap_timer_->start();
}

void CDlgFileList::StartQueueEntry() {
  if (!queue_running_ || queue_pos_ >= queue_.size()) return;
  // The position moves on before the start: a refused file also comes back as downloadEnded and
  // would otherwise be tried again. The row is a copy because DownloadFile can lead to EndQueue,
  // which clears the queue.
  const pb::RecordingRow row = queue_[queue_pos_++];
  // A file that does not start is reported like one that ended, and the
  // queue goes on with the next.
  control_.DownloadFile(QString::fromStdString(pb::TimeText(row)), row);
}

void CDlgFileList::EndQueue(bool show_result) {
  gap_timer_->stop();
  queue_.clear();
  queue_pos_ = 0;
  queue_running_ = false;
  download_->setText(Text("IDS_STRDOWNLOAD"));
  SetPlayingRow(playing_row_, 0);
  // The report is shown when the queue ran to its end, not when it was stopped. It is built from
  // the outcomes, which are therefore cleared after it.
  if (show_result)
    Message(QString::fromStdString(
        pb::QueueReport(outcomes_, [this](const char* key) { return Text(key).toStdString(); })));
  outcomes_.clear();
  emit calendarEnabled(true);
}

void CDlgFileList::OnDownloadEnded(const pb::DownloadOutcome& outcome) {
  // Outcomes of downloads that no queue started are ignored.
  if (!queue_running_) return;
  outcomes_.push_back(outcome);
  DownloadNext();
}

void CDlgFileList::OnDownloadStopped() {
  download_->setText(Text("IDS_STRDOWNLOAD"));
  SetPlayingRow(playing_row_, 0);
  // Also reached when the play control stops a download on its own, for example from StopAll; the
  // rest of the queue is then dropped without a report.
  if (queue_running_) EndQueue(false);
}

void CDlgFileList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, 274, 414), QColor(52, 65, 81));
}

void CDlgFileList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    // Accepting the key keeps Qt from passing it on to the parent widget.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}
