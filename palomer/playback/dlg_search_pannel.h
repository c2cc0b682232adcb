// CDlgSearchPannel: the recording calendar above the file list. It shows in
// bold the days of the shown month that hold recordings (asked of the device
// on the window's device worker), keeps the chosen day as the session's
// playback date, and on Refresh re-reads the month and has the file list
// search the chosen day, or empty itself when that day holds nothing.
#pragma once

#include <QDate>
#include <QWidget>
#include <cstdint>

#include "playback/playback_records.h"

class CDlgFileList;
class StyleButton;
class QCalendarWidget;

namespace palomer {
class OperatorContext;
namespace playback {
class DeviceWorker;
class PlaybackSource;
}  // namespace playback
}  // namespace palomer

class CDlgSearchPannel : public QWidget {
  Q_OBJECT

 public:
  enum : int { kIdCalendar = 477, kIdRefresh = 309 };
  // The border pictures (left; right beside the calendar; right beside the
  // refresh button).
  enum : int { kLeftBorderBitmap = 587, kRightBorderBitmap = 589, kLowerRightBorderBitmap = 591 };

  CDlgSearchPannel(palomer::OperatorContext& context, palomer::playback::DeviceWorker& worker, CDlgFileList& files,
                   QWidget* parent = nullptr);

  // The device the window selected (null: none): the calendar goes to
  // today, the stored date is forgotten and the month is read.
  void SetSource(palomer::playback::PlaybackSource* source);

  // The month of the selected day is read from the device.
  void MonthQuery(std::function<void()> then = {});
  void OnSelChange();
  void OnRefresh();
  void SetCalendarEnabled(bool enabled);

  QCalendarWidget* Calendar() const { return calendar_; }
  StyleButton* RefreshButton() const { return refresh_; }
  std::uint32_t DayMask() const { return day_mask_; }
  bool IsBold(const QDate& day) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString Text(const char* key) const;
  void ApplyDayMask(int year, int month, std::uint32_t mask);
  void OnSearchFinished();

  palomer::OperatorContext& context_;
  palomer::playback::DeviceWorker& worker_;
  CDlgFileList& files_;
  palomer::playback::PlaybackSource* source_ = nullptr;
  QCalendarWidget* calendar_;
  StyleButton* refresh_;
  QDate stored_;
  std::uint32_t day_mask_ = 0;
  int mask_year_ = 0, mask_month_ = 0;
  int generation_ = 0;
};
