// The dialogs that edit one device's values: CDlgDeviceMod (the device
// manager's modify command: name, ports and credentials of an entry whose
// address stays) and EditDevice (one row of the add-device dialog's search
// list). Both hand the values back; their callers store them.
#pragma once

#include <QDialog>
#include <QString>

#include "core/device_manager/search_device_info.h"
#include "core/device_tree/device_records.h"

class QPushButton;

namespace palomer {
class BoundedTextEdit;
class PortEdit;
}

// The six fields both dialogs share, laid out with their labels.
class DeviceFieldsDialog : public QDialog {
  Q_OBJECT

 public:
  palomer::BoundedTextEdit* NameEdit() const { return name_; }
  palomer::BoundedTextEdit* AddressEdit() const { return address_; }
  palomer::PortEdit* MediaPortEdit() const { return media_port_; }
  palomer::PortEdit* CommandPortEdit() const { return command_port_; }
  palomer::BoundedTextEdit* UserEdit() const { return user_; }
  palomer::BoundedTextEdit* PasswordEdit() const { return password_; }
  QPushButton* OkButton() const { return ok_; }

  // The values as last confirmed.
  const palomer::_SearchDeviceInfo& Values() const { return values_; }

  // Reads the fields (ports with their range check); closes with OK when
  // they are acceptable.
  void OnOK();

 protected:
  DeviceFieldsDialog(int name_chars, const char* ok_key, const char* cancel_key, QWidget* parent);
  // Whether the values read may be confirmed (the dialog tells why not).
  virtual bool Accepts(const palomer::_SearchDeviceInfo&) { return true; }
  void Load(const palomer::_SearchDeviceInfo& values);

 private:
  palomer::BoundedTextEdit* name_;
  palomer::BoundedTextEdit* address_;
  palomer::PortEdit* media_port_;
  palomer::PortEdit* command_port_;
  palomer::BoundedTextEdit* user_;
  palomer::BoundedTextEdit* password_;
  QPushButton* ok_;
  palomer::_SearchDeviceInfo values_;
};

// Modify a device entry: its address is shown greyed and cannot change; an
// empty name is refused ("IDS_INPUT_DEV_NAME").
class CDlgDeviceMod : public DeviceFieldsDialog {
  Q_OBJECT

 public:
  enum { kTemplate = 218, kOk = 682, kCancel = 683 };
  explicit CDlgDeviceMod(const palomer::_devInfo& device, QWidget* parent = nullptr);

 protected:
  bool Accepts(const palomer::_SearchDeviceInfo& values) override;
};

// One row of the search list: name (20 characters), address, ports, user
// and password; starts as name "device" with everything else empty or 0.
class EditDevice : public DeviceFieldsDialog {
  Q_OBJECT

 public:
  enum { kTemplate = 117, kOk = 1127, kCancel = 1420 };
  explicit EditDevice(QWidget* parent = nullptr);
  void SetFromSearchInfo(const palomer::_SearchDeviceInfo& info) { Load(info); }
};
