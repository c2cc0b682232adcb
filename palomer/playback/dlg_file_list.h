// CDlgFileList: the recordings one device holds for one day, at the right of
// the remote playback window. It searches the day (on the window's device
// worker), shows one row per recording (time span, channel, size) with a
// check box and a type icon, filters by channel and type, plays the selected
// row in the play control's current pane, and downloads the checked rows
// one after the other, 1000 ms apart, through the play control; a file that
// does not start is passed over, and the box at the end of the queue says
// what each file came to.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "playback/download_report.h"
#include "playback/playback_records.h"

class CDlgPlayBkCtrl;
class CDropButton;
class CFileListCtrl;
class StyleButton;
class QCheckBox;
class QLabel;
class QTimer;
class QTreeWidgetItem;

namespace palomer {
class OperatorContext;
namespace playback {
class DeviceWorker;
class PlaybackSource;
}  // namespace playback
}  // namespace palomer

class CDlgFileList : public QWidget {
  Q_OBJECT

 public:
  enum : int { kIdList = 318, kIdSelectAll = 1415, kIdDownload = 310, kIdReplay = 314, kIdSearch = 322,
               kIdChannelFilter = 326, kIdTypeFilter = 281 };
  // Columns of the list.
  enum : int { kColCheck = 0, kColTime = 1, kColChannel = 2, kColSize = 3 };

  CDlgFileList(palomer::OperatorContext& context, palomer::playback::DeviceWorker& worker, CDlgPlayBkCtrl& control,
               QWidget* parent = nullptr);

  // The device the window selected (null: none). With a device the
  // filters are refilled for it.
  void SetSource(palomer::playback::PlaybackSource* source);
  // True while a download queue holds entries.
  bool IsDownloading() const { return queue_running_; }
  void ClearRows();
  bool Searching() const { return searching_; }

  // Search of the session's playback date (the search button).
  void OnSearch();
  // Search of a day chosen in the calendar.
  void SearchDay(const palomer::playback::Date& day);
  // The calendar's day has no recordings: the list empties (refused while
  // a download queue runs).
  void ClearForDay();
  void PlaySelected();
  void OnDownload();
  void OnSelectAll(bool checked);
  void SetPlayingRow(int row, int mark);

  CFileListCtrl* List() const { return list_; }
  StyleButton* DownloadButton() const { return download_; }
  StyleButton* SearchButton() const { return search_; }
  QCheckBox* SelectAllBox() const { return select_all_; }
  const std::vector<palomer::playback::RecordingRow>& Rows() const { return rows_; }
  int PlayingRow() const { return playing_row_; }
  // Choose filter entries as the operator would.
  void ChooseChannel(int index);
  void ChooseType(int index);
  // Checks a row's box.
  void SetChecked(int row, bool checked);

 signals:
  // A search ended (or was refused): the calendar's refresh button comes back.
  void searchFinished();
  // The month calendar is usable only while no download queue runs.
  void calendarEnabled(bool enabled);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString Text(const char* key) const;
  void Message(const QString& text);
  void FillFilters();
  void RunSearch(const palomer::playback::Date& day);
  void ShowRows(const palomer::playback::Date& day, int status, std::vector<palomer::playback::RecordingRow> rows);
  void UpdateRowTexts(int row);
  // The rows shown, to the test probe.
  void ReportRows() const;
  void SetRowIcon(int row, int icon);
  void DownloadNext();
  void StartQueueEntry();
  void EndQueue(bool show_result);
  void OnDownloadEnded(const palomer::playback::DownloadOutcome& outcome);
  void OnDownloadStopped();
  QTreeWidgetItem* Item(int row) const;

  palomer::OperatorContext& context_;
  palomer::playback::DeviceWorker& worker_;
  CDlgPlayBkCtrl& control_;
  palomer::playback::PlaybackSource* source_ = nullptr;

  CFileListCtrl* list_;
  QCheckBox* select_all_;
  QLabel* select_all_label_;
  StyleButton* download_;
  StyleButton* replay_;
  StyleButton* search_;
  QLabel* title_;
  CDropButton* channel_filter_;
  CDropButton* type_filter_;
  int channel_choice_ = -1;
  int type_choice_ = 0;
  int channel_count_ = 0;
  std::vector<QImage> icons_;

  bool searching_ = false;
  int generation_ = 0;
  palomer::playback::Date searched_date_;
  palomer::playback::Date marked_date_;
  int playing_row_ = -1;
  std::vector<palomer::playback::RecordingRow> rows_;

  bool queue_running_ = false;
  std::vector<palomer::playback::RecordingRow> queue_;
  std::size_t queue_pos_ = 0;
  std::vector<palomer::playback::DownloadOutcome> outcomes_;
  QTimer* gap_timer_;
  QTimer* debounce_;
};
