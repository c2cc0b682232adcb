// CDlgRecordModeNVR: the record page of NVRs. Per channel the record enable
// and a week schedule of 7 days x 24 hours painted on a grid (no recording,
// normal recording; motion recording shows but is not offered), and the
// mode (scheduled or always), pack length and taping switch, which Save
// gives every channel as the shown channel has them. Every channel's record
// is read at the load and kept in memory: list changes, painting, day copy,
// restore and copy to channels change the copies, Save writes every channel
// and stops at the first refusal.
//
// A schedule byte the page has no colour for shows without a colour and
// stays as it is until painted or copied over; a byte beyond a list leaves
// the list without a selection and goes back unchanged until the list is
// used.
#pragma once

#include <QColor>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/dvr/record_mode_form.h"
#include "config/page/ipc_config_page.h"
#include "devices/records/ipc_records.h"

namespace palomer::config {

// The recording settings of one channel.
using NvrRecordCfg = records::ipc::RecordCfg;

class CDlgRecordModeNVR : public CIpcConfigPage {
  Q_OBJECT

 public:
  // Schedule values.
  static constexpr std::uint8_t kNone = 0, kMotion = 1, kNormal = 2;
  static const QColor kMotionColour;  // RGB(255, 154, 53)
  static const QColor kNormalColour;  // RGB(12, 129, 3)
  static constexpr int kIdPaintNone = 414, kIdPaintNormal = 412;

  explicit CDlgRecordModeNVR(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // Shows the current channel (reading every channel first with
  // from_device); -1 when a read failed.
  int Display(bool from_device);
  void Refresh();
  void Restore();
  void Save();

  const RecordModeForm& Form() const { return form_; }
  const NvrRecordCfg& Record(int channel) const { return records_[static_cast<std::size_t>(channel & 15)]; }
  // The colour of a value 0 cell: the window colour.
  QColor WindowColour() const { return window_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool HasChannel() const { return current_ >= 0 && current_ < count_; }
  void DrawGrid();
  void OnChannel(int index);
  void OnSetting(std::uint8_t NvrRecordCfg::*field, bool every_channel, int index);
  void OnMode(int index);
  void OnCopyDay();
  void OnCopyChannels();
  void EnableChannelControls();

  std::array<NvrRecordCfg, records::ipc::kMaxChannels> records_{};
  int current_ = 0;
  int count_ = 0;
  QColor window_;
  RecordModeForm form_;
  CDlgCopyChannelTo picker_;
};

}  // namespace palomer::config
