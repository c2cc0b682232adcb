// CDlgDeviceAdd: how the device manager learns about new devices. The left
// half takes one device typed by the operator (by address, or by a device
// identifier whose address the directory service supplies); the right half,
// shown on demand, lists what the LAN search and the multicast search
// found. Ticked rows go to the device manager one by one while the dialog
// is open. A typed device is tried by the device manager before the dialog
// closes: while it connects the dialog says so and only Cancel works; when
// it fails the dialog says why and stays open with what was typed.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/device_manager/device_edit_dialogs.h"
#include "core/device_manager/search_device_info.h"
#include "core/device_manager/search_results.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct DevSearchContext;
struct DevSearchDeviceRecord;

namespace palomer {
class BoundedTextEdit;
class PortEdit;


// The typed device of an OK result, with the values of the hidden legacy
// controls that the device manager stores with it.
struct TypedDevice {
  _SearchDeviceInfo info;
  std::int32_t is_domain = 0;
  std::string legacy_address = "192.168.100.1";
  std::uint32_t legacy_address_value = 0xC0A86401;
};
}  // namespace palomer

class CDlgDeviceAdd : public QDialog {
  Q_OBJECT

 public:
  enum Id {
    kTemplate = 213,
    kNameEdit = 639, kUserEdit = 640, kPasswordEdit = 641, kCommandPortEdit = 642, kMediaPortEdit = 643,
    kAddressEdit = 646, kSearchToggle = 648, kRefresh = 649, kSearchList = 650, kEditDevice = 651,
    kCancel = 652, kOk = 653, kDeviceIdEdit = 654, kAddDevices = 1118, kSelectAll = 1126, kModeCombo = 1413,
    kAddToList = 1420,
  };
  enum Column { kColName, kColAddress, kColCommandPort, kColMediaPort, kColUser, kColPassword, kColumnCount };
  enum Mode { kModeIp = 0, kModeAutoId = 1 };

  // Called for each ticked row (the add request and (count << 16) |
  // position from 1); returns when the device was tried.
  using AddDeviceHandler = std::function<void(const palomer::_SearchDeviceInfo& info, unsigned packed)>;

  explicit CDlgDeviceAdd(palomer::SearchRowDefaults defaults = {}, QWidget* parent = nullptr);
  ~CDlgDeviceAdd() override;

  void SetAddDeviceHandler(AddDeviceHandler handler) { add_device_ = std::move(handler); }
  // Tries the typed device when OK is pressed: an empty text when it was
  // added (the dialog closes with OK), else what to tell the operator (the
  // dialog stays open). `cancel` is called when the operator cancels while
  // the try runs; the try then returns and the dialog closes.
  using TryDevice = std::function<QString(const palomer::TypedDevice& typed)>;
  void SetTryDevice(TryDevice try_device, std::function<void()> cancel) {
    try_device_ = std::move(try_device);
    cancel_try_ = std::move(cancel);
  }
  // A typed device is being tried.
  bool IsTrying() const { return trying_; }
  // Ends the dialog with `result` (Escape does not come here): a try under
  // way is cancelled first, and the dialog closes as the try returns.
  void done(int result) override;
  QString ProgressText() const;
  // The typed device after an OK result.
  const palomer::TypedDevice& Typed() const { return typed_; }

  // Commands.
  void OnOK();
  void OnCancelButton();
  void OnModeChange(int index);
  void OnSearchToggle();
  void OnRefresh();
  void OnEditDevice();
  void OnAddToList();
  void OnSelectAll();
  void OnAddDevices();

  // Callbacks of the searches (library threads).
  // The LAN search's record (36 bytes); -1 for another length.
  static int SearchDevCallBack(const unsigned char* record, int length, void* user);
  static int OnDevSearchResult(DevSearchContext* context, const char* kind, const DevSearchDeviceRecord* record,
                               void* user);
  void AddSearchRow(const DevSearchDeviceRecord& record);

  // State for tests and the probe.
  bool IsExpanded() const { return expanded_; }
  int RowCount() const;
  QString RowText(int row, int column) const;
  bool IsRowChecked(int row) const;
  void SetRowChecked(int row, bool checked);
  void SelectRow(int row);
  QWidget* Control(int id) const;
  palomer::LanSearchStore& LanStore() { return lan_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  struct Row {
    QString name, address, command_port, media_port, user, password;
  };
  void BuildControls();
  void SetExpanded(bool expanded);
  QTreeWidgetItem* MakeRow(const Row& row) const;
  void InsertRowAtTop(const Row& row);
  palomer::_SearchDeviceInfo RowInfo(int row) const;
  void SetRow(int row, const palomer::_SearchDeviceInfo& info);
  bool LookUpIdentifier();
  void EndLanSearch();
  void CloseWith(int result);

  void SetTrying(bool trying);

  palomer::SearchRowDefaults defaults_;
  AddDeviceHandler add_device_;
  TryDevice try_device_;
  std::function<void()> cancel_try_;
  bool trying_ = false;
  bool try_cancelled_ = false;
  palomer::TypedDevice typed_;
  palomer::LanSearchStore lan_;
  palomer::RememberedIds multicast_ids_;
  std::unique_ptr<EditDevice> edit_dialog_;
  std::unique_ptr<EditDevice> add_dialog_;
  bool expanded_ = false;
  bool tick_all_next_ = true;
  bool lan_search_running_ = false;
  bool closing_ = false;
  int mode_ = kModeIp;

  palomer::BoundedTextEdit* name_ = nullptr;
  QComboBox* mode_combo_ = nullptr;
  palomer::BoundedTextEdit* address_ = nullptr;
  palomer::PortEdit* media_port_ = nullptr;
  palomer::PortEdit* command_port_ = nullptr;
  QLineEdit* device_id_ = nullptr;
  palomer::BoundedTextEdit* user_ = nullptr;
  palomer::BoundedTextEdit* password_ = nullptr;
  QLabel* progress_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QWidget* search_half_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* add_to_list_ = nullptr;
  QPushButton* select_all_ = nullptr;
  QPushButton* add_devices_ = nullptr;
};
