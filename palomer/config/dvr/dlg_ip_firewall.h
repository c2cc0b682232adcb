// CDlgIpFirewall: the DVR page of the IP address filter: off, a block list
// or an allow list of up to six IPv4 addresses, each active or inactive.
// The page edits its copy of the filter record; Save writes it and makes the
// DVR store its configuration. A record not read from this session is never
// sent.
#pragma once

#include <QCheckBox>
#include <array>
#include <cstdint>

#include "config/page/dvr_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/dvr_records.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

class CDlgIpFirewall : public RecordPage<CDvrConfigPage, records::dvr::IpFilterAttr> {
  Q_OBJECT

 public:
  static constexpr int kSlots = records::dvr::kIpFilterSlots;
  static constexpr int kIdMode = 311, kIdAddress = 713, kIdAdd = 712, kIdDelete = 226, kIdFirstBox = 539;
  static constexpr int kIdRestore = 317, kIdSave = 227, kIdRefresh = 225;

  CDlgIpFirewall(const PageContext& context, QWidget* parent = nullptr);

  QComboBox* ModeList() const { return mode_; }
  QLineEdit* AddressEdit() const { return address_; }
  QPushButton* AddButtonCtl() const { return add_; }
  QPushButton* DeleteButtonCtl() const { return delete_; }
  QCheckBox* SlotBox(int k) const { return k >= 0 && k < kSlots ? boxes_[static_cast<size_t>(k)] : nullptr; }

 protected:
  int Refreshed(bool ok) override;
  void ShowRecord() override;

 private:
  using Entries = std::array<records::dvr::IpFilterEntry, kSlots>;
  void OnMode(int index);
  void OnAdd();
  void OnDelete();
  void OnBox(int k);
  void OnSave();
  void OnRestore();
  // The current list (mode 1 block, 2 allow), null in mode 0; its count in
  // *count.
  Entries* CurrentList(std::uint8_t** count);

  QComboBox* mode_;
  QLineEdit* address_;
  QPushButton* add_;
  QPushButton* delete_;
  std::array<QCheckBox*, kSlots> boxes_{};
};

}  // namespace palomer::config
