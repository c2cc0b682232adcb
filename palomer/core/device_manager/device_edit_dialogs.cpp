#include "core/device_manager/device_edit_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/device_manager/dialog_fields.h"
#include "ui/message_box.h"
#include "ui/ui_texts.h"

using palomer::ui::UiText;

namespace {

constexpr int kAddressChars = 63;
constexpr int kCredentialChars = 9;
constexpr int kDeviceModNameChars = 31;
constexpr int kEditDeviceNameChars = 20;

QString Key(const char* key) { return UiText(QString::fromLatin1(key)); }

}  // namespace

DeviceFieldsDialog::DeviceFieldsDialog(int name_chars, const char* ok_key, const char* cancel_key, QWidget* parent)
    : QDialog(parent) {
  palomer::ApplyDeviceDialogLook(this);
  name_ = new palomer::BoundedTextEdit(name_chars, palomer::kDeviceNameBytes, this);
  address_ = new palomer::BoundedTextEdit(kAddressChars, palomer::kDeviceAddressBytes, this);
  media_port_ = new palomer::PortEdit(this);
  command_port_ = new palomer::PortEdit(this);
  user_ = new palomer::BoundedTextEdit(kCredentialChars, palomer::kDeviceUserBytes, this);
  password_ = new palomer::BoundedTextEdit(kCredentialChars, palomer::kDevicePasswordBytes, this);
  password_->setEchoMode(QLineEdit::Password);

  auto* grid = new QGridLayout(this);
  const std::pair<const char*, QWidget*> rows[] = {
      {"IDS_DEVICENAME", name_},        {"IDS_IPADDRESS", address_},  {"IDS_LABPORT", media_port_},
      {"IDS_SETUPPORT", command_port_}, {"IDS_USERNAME", user_},      {"IDS_STATSENDERPSD", password_}};
  int row = 0;
  for (const auto& [key, field] : rows) {
    grid->addWidget(palomer::WhiteLabel(Key(key), this), row, 0);
    grid->addWidget(field, row++, 1);
  }
  ok_ = new QPushButton(Key(ok_key), this);
  ok_->setDefault(true);
  auto* cancel = new QPushButton(Key(cancel_key), this);
  connect(ok_, &QPushButton::clicked, this, &DeviceFieldsDialog::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, row, 0, 1, 2);
}

void DeviceFieldsDialog::Load(const palomer::_SearchDeviceInfo& values) {
  name_->setText(QString::fromStdString(values.name));
  address_->setText(QString::fromStdString(values.address));
  media_port_->SetPort(values.media_port);
  command_port_->SetPort(values.command_port);
  user_->setText(QString::fromStdString(values.user));
  password_->setText(QString::fromStdString(values.password));
}

void DeviceFieldsDialog::OnOK() {
  const auto media = palomer::ReadPortOrComplain(this, media_port_, "IDS_LABPORT");
  if (!media) return;
  const auto command = palomer::ReadPortOrComplain(this, command_port_, "IDS_SETUPPORT");
  if (!command) return;
  palomer::_SearchDeviceInfo v;
  v.name = name_->text().toStdString();
  v.address = address_->text().toStdString();
  v.media_port = *media;
  v.command_port = *command;
  v.user = user_->text().toStdString();
  v.password = password_->text().toStdString();
  if (!Accepts(v)) return;
  values_ = std::move(v);
  accept();
}

CDlgDeviceMod::CDlgDeviceMod(const palomer::_devInfo& device, QWidget* parent)
    : DeviceFieldsDialog(kDeviceModNameChars, "IDS_OK_STATIC", "IDS_CANCEL_STATIC", parent) {
  setWindowTitle(Key("IDS_MENU_MODIFY"));
  palomer::_SearchDeviceInfo start;
  start.name = palomer::FieldText(device.name).toStdString();
  start.address = palomer::FieldText(device.address).toStdString();
  start.media_port = device.media_port;
  start.command_port = device.command_port;
  start.user = device.user;
  start.password = device.password;
  Load(start);
  AddressEdit()->setEnabled(false);  // the address of an entry is not changed here
}

bool CDlgDeviceMod::Accepts(const palomer::_SearchDeviceInfo& values) {
  if (!values.name.empty()) return true;
  palomer::ui::MessageBox(this, Key("IDS_INPUT_DEV_NAME"), Key("IDS_TIP"), palomer::ui::kMbOk,
                          palomer::ui::kIconInformation);
  return false;
}

EditDevice::EditDevice(QWidget* parent)
    : DeviceFieldsDialog(kEditDeviceNameChars, "IDS_STR_MDAREA_SET", "IDS_STR_MDAREA_CANCEL", parent) {
  setWindowTitle(Key("IDS_BTN_DEVICE_MANAGE"));
  palomer::_SearchDeviceInfo start;
  start.name = "device";
  Load(start);
}
