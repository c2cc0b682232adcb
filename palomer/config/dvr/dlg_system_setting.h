// CDlgSystemSetting: the DVR "system" page. It shows the device's menu
// language and video standard (or, on devices of stream type 0x0501961A,
// lets the operator choose the mains frequency) and edits the device's
// daylight-saving rule. Every list change goes straight into the page's copy
// of its record; bytes the page does not show (the time zone, the rule mode)
// and values no list item stands for go back as the device reported them.
// Save writes the system record, tells the window the video standard was
// written (configNotify with kCfgNotifyVideoStandard, so the video page reads
// it again), writes the daylight record and makes the device store both.
// Nothing is sent unless both records were read from this session.
#pragma once

#include <array>
#include <cstdint>

#include "config/page/dvr_config_page.h"
#include "devices/records/dvr_records.h"

class CLabel;
class QComboBox;

namespace palomer::config {

class CDlgSystemSetting : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr std::uint32_t kMainsStreamType = 0x0501961A;
  static constexpr int kIdLanguage = 527, kIdStandardLabel = 528, kIdStandard = 529;
  static constexpr int kIdDaylight = 288, kIdStartWeek = 311, kIdStartMonth = 347, kIdStartHour = 399;
  static constexpr int kIdEndWeek = 286, kIdEndMonth = 380, kIdEndHour = 400;
  static constexpr int kIdRestore = 317, kIdSave = 226, kIdRefresh = 490;
  static constexpr int kLabelSize = 15;  // caption labels

  explicit CDlgSystemSetting(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // -1 without a session, else 0. With read_device 1 both records are read
  // first (a failure is reported once); with 0 the copies are shown again.
  int RefreshParams(int read_device);

  // The lists by control number (null for another).
  QComboBox* List(int id) const;
  CLabel* StandardLabel() const { return standard_label_; }

 private:
  // A list whose selection is one field of the daylight record.
  struct RuleList {
    int id;
    std::uint8_t records::dvr::DaylightAttr::*field;
  };
  static const std::array<RuleList, 7> kDaylightLists;

  void BuildControls();
  void ShowDaylight();
  void ShowSystem();
  void ApplySwitchRule();
  void OnPicked(int id, int index);
  void OnSave();
  void OnRestore();

  records::dvr::SystemAttr system_{};
  records::dvr::DaylightAttr daylight_{};
  bool system_read_ = false, daylight_read_ = false;
  QComboBox* language_ = nullptr;
  QComboBox* standard_ = nullptr;
  CLabel* standard_label_ = nullptr;
  std::array<QComboBox*, 7> daylight_lists_{};  // in the order of kDaylightLists
};

}  // namespace palomer::config
