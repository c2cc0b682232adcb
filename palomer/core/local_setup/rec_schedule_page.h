// CDlgLocalSetup_Rec: the local record schedule page of the local setup
// window. For the channels of one device at a time it edits each channel's
// week of hours to record (7 days x 24 hours) in a grid, copies a day to
// other days and a channel's week to other channels, saves the schedules
// into the channel entries (and list.dat), and starts and stops recording
// by schedule. Working schedules are indexed by the position of the channel
// under its device (at most 16), never by a number read from a file.
#pragma once

#include <array>
#include <cstdint>

#include "core/local_setup/setup_page_base.h"

class CGridCtrl;
class CIndexTreeCtrl_BB;
class CLabel;
class CLedButton;
class QComboBox;
class QPushButton;
class QTreeWidgetItem;

namespace palomer {
namespace ui {
class WeekScheduleGrid;
}

class DeviceDirectory;
class LocalSetupHost;
struct _ChnlInfo;

class CDlgLocalSetup_Rec : public SetupPageBase {
  Q_OBJECT

 public:
  enum Id {
    kTemplate = 249, kTree = 633, kGrid = 1431, kChannelName = 569, kRecTypeLabel = 1432, kRadioRecord = 412,
    kRadioNone = 414, kDayCopyLabel = 1435, kChannelCopyLabel = 1433, kDayArrow = 1437, kChannelArrow = 1439,
    kSourceDay = 1436, kTargetDay = 1438, kCopyDay = 226, kTargetChannel = 1434, kCopyChannel = 225, kSave = 1,
    kStart = 2, kStop = 315,
  };
  static constexpr int kMaxChannels = 16;
  static constexpr int kWeekBytes = 7 * 24;
  static const QColor kRecordColour;  // RGB(12, 129, 3)
  static const QColor kIdleColour;    // white

  CDlgLocalSetup_Rec(OperatorContext& op, DeviceDirectory& directory, LocalSetupHost& host, QWidget* parent = nullptr);

  CIndexTreeCtrl_BB* Tree() const { return tree_; }
  CGridCtrl* Grid() const { return grid_; }
  // The working schedule of the channel at `index` under the selected device.
  const std::array<std::uint8_t, kWeekBytes>& Working(int index) const { return working_[index]; }
  int ChannelCount() const { return count_; }
  int CurrentChannel() const { return current_; }
  // The value painting stores: 1 record, 0 not.
  int PaintMode() const;

  void OnTreeSelChanged();
  void OnCopyDay();
  void OnCopyChannel();
  void OnSave();
  void OnStart();
  void OnStop();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadDeviceChannels(QTreeWidgetItem* channel_item);
  void ShowSchedule();
  void UpdateCopyButtons();
  void UpdateControlStates();
  void EnableChannelButtons(bool on);
  void UpdateStartStop();

  DeviceDirectory& directory_;
  LocalSetupHost& host_;
  std::array<std::array<std::uint8_t, kWeekBytes>, kMaxChannels> working_{};
  std::array<_ChnlInfo*, kMaxChannels> records_{};
  std::array<QTreeWidgetItem*, kMaxChannels> items_{};
  int count_ = 0;
  int current_ = -1;
  CIndexTreeCtrl_BB* tree_ = nullptr;
  CGridCtrl* grid_ = nullptr;
  ui::WeekScheduleGrid* schedule_ = nullptr;  // a child of the grid
  CLabel* channel_name_ = nullptr;
  CLedButton* radio_record_ = nullptr;
  CLedButton* radio_none_ = nullptr;
  QComboBox* source_day_ = nullptr;
  QComboBox* target_day_ = nullptr;
  QComboBox* target_channel_ = nullptr;
  QPushButton* copy_day_ = nullptr;
  QPushButton* copy_channel_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
};

}  // namespace palomer
