// The device editing dialogs: start values, the greyed address, the port
// range check and the bounds of their fields.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "core/device_manager/device_edit_dialogs.h"
#include "core/device_manager/dialog_fields.h"
#include "dialog_helpers.h"

namespace palomer::test {
namespace {

// Checks the two device editing dialogs without any device or network. Each is filled from a
// record or a search row and changed through its fields; OnOK then either shows a message and
// stays open, or accepts, after which Values carries the result. Device supplies the common
// record, with two different ports so that a mix-up would show.
palomer::_devInfo Device() {
  palomer::_devInfo d;
  palomer::SetFieldText(d.name, "gate");
  palomer::SetFieldText(d.address, "10.0.0.7");
  d.media_port = 9001;
  d.command_port = 8001;
  d.user = "admin";
  d.password = "secret";
  return d;
}

TEST(DeviceModDialog, ShowsTheEntryWithItsAddressGreyed) {
  const palomer::_devInfo d = Device();
  CDlgDeviceMod dialog(d);
  EXPECT_EQ(dialog.windowTitle(), "IDS_MENU_MODIFY");
  EXPECT_EQ(dialog.NameEdit()->text(), "gate");
  EXPECT_EQ(dialog.AddressEdit()->text(), "10.0.0.7");
  EXPECT_FALSE(dialog.AddressEdit()->isEnabled());
  EXPECT_EQ(dialog.MediaPortEdit()->text(), "9001");
  EXPECT_EQ(dialog.CommandPortEdit()->text(), "8001");
  EXPECT_EQ(dialog.UserEdit()->text(), "admin");
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
}

TEST(DeviceModDialog, PortsOutOfRangeAndEmptyNamesKeepItOpen) {
  Boxes boxes;
  const palomer::_devInfo d = Device();
  CDlgDeviceMod dialog(d);
  dialog.show();
  // The field itself takes the number; the range is tested in OnOK, where 70000 exceeds the
  // highest port, 65535.
  Type(dialog.MediaPortEdit(), "70000");
  dialog.OnOK();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(boxes.Texts(), QStringList{"IDS_LABPORT: IDS_PORT_RANGE_ANY"});  // the field and its range

  // The upper bound itself is valid, so the check now gets past the port and stops at the empty
  // name. The lower bound, 0, is accepted further down.
  Type(dialog.MediaPortEdit(), "65535");
  dialog.NameEdit()->clear();
  dialog.OnOK();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(boxes.Texts().last(), "IDS_INPUT_DEV_NAME");

  Type(dialog.NameEdit(), "gate2");
  Type(dialog.CommandPortEdit(), "0");
  Type(dialog.UserEdit(), "operator12345");  // nine characters fit
  dialog.OnOK();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().name, "gate2");
  // The greyed address cannot be edited but is still part of the result.
  EXPECT_EQ(dialog.Values().address, "10.0.0.7");
  EXPECT_EQ(dialog.Values().media_port, 65535);
  EXPECT_EQ(dialog.Values().command_port, 0);
  EXPECT_EQ(dialog.Values().user, "operator1");
  EXPECT_EQ(dialog.Values().password, "secret");
}

TEST(EditDeviceDialog, StartsAsANewDeviceAndTakesASearchRow) {
  EditDevice dialog;
  EXPECT_EQ(dialog.windowTitle(), "IDS_BTN_DEVICE_MANAGE");
  EXPECT_EQ(dialog.NameEdit()->text(), "device");
  EXPECT_EQ(dialog.AddressEdit()->text(), "");
  EXPECT_EQ(dialog.MediaPortEdit()->text(), "0");
  EXPECT_EQ(dialog.CommandPortEdit()->text(), "0");
  EXPECT_EQ(dialog.OkButton()->text(), "IDS_STR_MDAREA_SET");

  palomer::_SearchDeviceInfo row;
  row.name = "CAM1";
  row.address = "10.99.0.2";
  row.media_port = 80;
  row.command_port = 81;
  row.user = "Admin";
  row.password = "240517";
  // The row replaces the start values, and OnOK accepts them without further typing.
  dialog.SetFromSearchInfo(row);
  dialog.OnOK();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().name, "CAM1");
  EXPECT_EQ(dialog.Values().media_port, 80);
  EXPECT_EQ(dialog.Values().command_port, 81);
  EXPECT_EQ(dialog.Values().password, "240517");
}

TEST(EditDeviceDialog, NamesFitTheDeviceRecord) {
  Boxes boxes;
  EditDevice dialog;
  Type(dialog.NameEdit(), QString(25, 'n'));
  EXPECT_EQ(dialog.NameEdit()->text(), QString(20, 'n'));
  // 31 bytes of the record: ten three-byte characters.
  Type(dialog.NameEdit(), QString(20, QChar(0x95E8)));
  // Two limits apply, 20 characters and 31 bytes. Ten of these characters take 30 bytes and an
  // eleventh would make 33, so here the byte limit cuts first.
  EXPECT_EQ(dialog.NameEdit()->text(), QString(10, QChar(0x95E8)));
  Type(dialog.MediaPortEdit(), "70000");
  dialog.OnOK();
  // This dialog is never shown, so its result is tested instead of its visibility.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(boxes.Texts(), QStringList{"IDS_LABPORT: IDS_PORT_RANGE_ANY"});  // the field and its range
}

}  // namespace
}  // namespace palomer::test
