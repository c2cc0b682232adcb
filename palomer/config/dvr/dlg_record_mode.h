// CDlgRecordMode: the DVR page of how each channel records: record enable,
// mode (by schedule or always), file length in minutes, taping switch and a
// week schedule whose hours say which recording runs (none, normal, motion,
// alarm input, motion and alarm input), painted on the grid the NVR record
// page has. The device keeps its week from Monday and each day's hours from
// 01:00, so its day d shows in the grid row of the weekday after Sunday + d
// and its hour byte h under the header (h + 1) mod 24.
//
// The attribute and schedule records of every channel come in one call
// each and stay in the page: list changes, painting, day copy, Restore
// default and Copy change the copies, Save writes the attributes, the
// schedules (only while the shown channel records by schedule), then the
// flash store. A record kind not read from this session is never written.
// A schedule byte the page has no colour for shows without a colour and is
// kept until painted or copied over.
#pragma once

#include <QColor>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/dvr/record_mode_form.h"
#include "config/page/dvr_config_page.h"
#include "devices/records/dvr_records.h"

namespace palomer::config {

using DvrRecordAttr = records::dvr::RecordAttr;
using DvrRecordSchedule = records::dvr::RecordSchedule;

class CDlgRecordMode : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kMaxChannels = 16;
  // Schedule values and their colours (none: the window colour).
  enum Value : std::uint8_t { kNone = 0, kNormal = 1, kMotion = 2, kAlarm = 3, kMotionAlarm = 4 };
  static const QColor kNormalColour, kMotionColour, kAlarmColour, kMotionAlarmColour;
  static constexpr int kIdPaintMotion = 411, kIdPaintNormal = 412, kIdPaintAlarm = 413, kIdPaintMotionAlarm = 418,
                       kIdPaintNone = 414;

  explicit CDlgRecordMode(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // Reads attributes and schedules again and shows them; -1 when the
  // schedules could not be read.
  int Refresh();
  void Restore();
  void Save();

  // The file length list's item for a length in minutes, and back.
  static int PackItem(std::int32_t minutes);
  static std::int32_t PackMinutes(int item);

  const RecordModeForm& Form() const { return form_; }
  const DvrRecordAttr& Attr(int channel) const { return attrs_[static_cast<std::size_t>(channel & 15)]; }
  const DvrRecordSchedule& Schedule(int channel) const { return weeks_[static_cast<std::size_t>(channel & 15)]; }
  QColor WindowColour() const { return window_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool HasChannel() const { return current_ >= 0 && current_ < channels_; }
  int Read(bool with_caps);
  void ShowAttributes();
  void DrawSchedule();
  void EnableChannelControls();
  void OnChannel(int index);
  void OnEnable(int index);
  void OnTaping(int index);
  void OnPack(int index);
  void OnMode(int index);
  void OnCopyDay();
  void OnCopy();
  void OnCopied();

  std::array<DvrRecordAttr, kMaxChannels> attrs_{};
  std::array<DvrRecordSchedule, kMaxChannels> weeks_{};
  bool attrs_read_ = false, weeks_read_ = false;
  int channels_ = kMaxChannels;
  int current_ = 0;
  QColor window_;
  RecordModeForm form_;
  CDlgCopyChannelTo picker_;
};

}  // namespace palomer::config
