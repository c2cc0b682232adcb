// The add-device dialog inside a private network namespace: LAN search and
// multicast search results from simulated devices, editing and adding rows,
// the batch of ticked rows, and a typed device by identifier through the
// simulated directory server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/device_manager/device_add_dialog.h"
#include "core/device_manager/dialog_fields.h"
#include "dialog_helpers.h"
#include "dov_device_sim.h"
#include "dvr_sim.h"
#include "lan_responder.h"
#include "support/netns.h"

namespace palomer::test {
namespace {

// Drives the add-device dialog against simulated devices on two private addresses and checks its
// rows, message boxes and results. StartDevices has to run before OpenWithResults, which waits
// until the LAN and multicast replies have become four rows. Rows turns the list into sorted text,
// so a comparison does not depend on the order of the replies. The tests without searched devices
// build the dialog on the stack, and the lookups by identifier go to a simulated directory server
// named through an environment variable. Boxes records the messages and supplies their answers.
dovsim::DeviceDescription Camera(const std::string& ip, const std::string& name, const std::string& model,
                                 char id) {
  dovsim::DeviceDescription d;
  d.ip = ip;
  d.name = name;
  d.model = model;
  d.device_id = std::string(32, id);
  d.http_port = "80";
  return d;
}

// Only the reply address and the last byte of the hardware address differ between responders, so
// the two replies come from distinct devices that are otherwise alike.
dvrsim::LanResponderConfig Dvr(const char* from, unsigned char mac_last) {
  dvrsim::LanResponderConfig c;
  c.reply_from = from;
  c.mac[5] = mac_last;
  return c;
}

// The simulators belong to the fixture, so they outlive the dialog, which is a local of the test
// body and is destroyed first.
class DeviceAddDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PALOMER_REQUIRE_PRIVATE_NETNS();
    // A skip in SetUp keeps the test body from running, so without the veth pair the searches are
    // not even started.
    if (std::getenv("PALOMER_NETNS_VETH") == nullptr) GTEST_SKIP() << "no veth pair in the namespace";
  }

  // Two DVRs answer the LAN search, two cameras the multicast search.
  void StartDevices() {
    // Both kinds of simulator use the same two addresses, so the four rows share two addresses and
    // an address alone does not identify a row.
    lan_.push_back(std::make_unique<dvrsim::LanResponder>(Dvr("10.99.0.2", 1)));
    lan_.push_back(std::make_unique<dvrsim::LanResponder>(Dvr("10.99.0.1", 2)));
    // ASSERT_TRUE returns from the enclosing function on failure, which is why this helper has to
    // return void.
    for (auto& r : lan_) ASSERT_TRUE(r->Start());
    dov_.push_back(std::make_unique<dovsim::DovDeviceSim>(Camera("10.99.0.2", "gate", "JW_IPC", 'A')));
    dov_.push_back(std::make_unique<dovsim::DovDeviceSim>(Camera("10.99.0.1", "nvr", "JW_NVR", 'B')));
    for (auto& d : dov_) ASSERT_TRUE(d->Start());
  }

  // Opens the dialog and waits for the LAN results, then expands it and
  // waits for all four rows.
  std::unique_ptr<CDlgDeviceAdd> OpenWithResults() {
    auto dialog = std::make_unique<CDlgDeviceAdd>();
    dialog->show();
    // EXPECT is used because a fatal assertion cannot stand in a function that returns a value.
    // The two LAN results come first; the two cameras then bring the row count to four.
    EXPECT_TRUE(WaitUntil([&] { return dialog->LanStore().Results().size() == 2; }));
    dialog->OnSearchToggle();
    EXPECT_TRUE(dialog->IsExpanded());
    EXPECT_TRUE(WaitUntil([&] { return dialog->RowCount() == 4; }));
    return dialog;
  }

  static std::vector<QStringList> Rows(const CDlgDeviceAdd& d) {
    std::vector<QStringList> rows;
    for (int r = 0; r < d.RowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < CDlgDeviceAdd::kColumnCount; ++c) row << d.RowText(r, c);
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) { return a.join('|') < b.join('|'); });
    return rows;
  }

  std::vector<std::unique_ptr<dvrsim::LanResponder>> lan_;
  std::vector<std::unique_ptr<dovsim::DovDeviceSim>> dov_;
};

TEST_F(DeviceAddDialogTest, BothSearchesFillTheList) {
  StartDevices();
  auto dialog = OpenWithResults();
  // Names are listed in upper case. The JW_IPC camera shows its HTTP port 80 in both port columns,
  // while the JW_NVR one shows 8200 in both although it also reports 80.
  const std::vector<QStringList> expected = {
      {"DVR", "10.99.0.1", "8000", "9000", "Admin", "240517"},
      {"DVR", "10.99.0.2", "8000", "9000", "Admin", "240517"},
      {"GATE", "10.99.0.2", "80", "80", "Admin", "240517"},
      {"NVR", "10.99.0.1", "8200", "8200", "Admin", "240517"},
  };
  EXPECT_EQ(Rows(*dialog), expected);

  // Each refresh lists every device once again.
  dialog->OnRefresh();
  // Expanding the dialog caused the first request, so a count of two proves that the refresh has
  // reached both cameras. The row count alone could still be that of the earlier search.
  EXPECT_TRUE(WaitUntil([&] { return dov_[0]->Requests().size() == 2 && dov_[1]->Requests().size() == 2; }));
  QApplication::processEvents();
  EXPECT_TRUE(WaitUntil([&] { return dialog->RowCount() == 4; }));
  // The condition never holds, so the call runs to its time limit, and its result is left
  // unchecked.
  WaitUntil([] { return false; }, 300);  // room for a repeated row
  EXPECT_EQ(Rows(*dialog), expected);
}

TEST_F(DeviceAddDialogTest, TickedRowsGoToTheManagerOneByOne) {
  StartDevices();
  auto dialog = OpenWithResults();
  Boxes boxes;
  std::vector<std::pair<palomer::_SearchDeviceInfo, unsigned>> sent;
  dialog->SetAddDeviceHandler([&](const palomer::_SearchDeviceInfo& info, unsigned packed) {
    // The button has to be disabled while the rows are handed over, so that a click cannot start a
    // second batch inside the first.
    EXPECT_FALSE(dialog->Control(CDlgDeviceAdd::kAddDevices)->isEnabled());
    sent.emplace_back(info, packed);
  });
  // No row is ticked yet, so this call only shows the reminder. The button must get its enabled
  // state and its text back, and the dialog stays open.
  dialog->OnAddDevices();
  EXPECT_EQ(boxes.Texts(), QStringList{"IDS_CHECKREMIND"});
  auto* add = static_cast<QPushButton*>(dialog->Control(CDlgDeviceAdd::kAddDevices));
  EXPECT_TRUE(add->isEnabled());
  EXPECT_EQ(add->text(), "IDS_ADDDEVICES");
  EXPECT_TRUE(dialog->isVisible());

  // Row 1 is left out, so the numbers sent below can only come from the position in the batch, not
  // from the row index.
  dialog->SetRowChecked(0, true);
  dialog->SetRowChecked(2, true);
  dialog->SetRowChecked(3, true);
  // Which device stands in row 0 depends on the order of the replies, so the address is read from
  // the list before the dialog closes.
  const QString first_address = dialog->RowText(0, CDlgDeviceAdd::kColAddress);
  dialog->OnAddDevices();
  ASSERT_EQ(sent.size(), 3u);
  // The upper 16 bits hold the size of the batch and the lower 16 the position counted from 1: (3
  // << 16) | 1 = 0x30001, up to 0x30003 for the last row.
  EXPECT_EQ(sent[0].second, 0x30001u);
  EXPECT_EQ(sent[1].second, 0x30002u);
  EXPECT_EQ(sent[2].second, 0x30003u);
  EXPECT_EQ(QString::fromStdString(sent[0].first.address), first_address);
  EXPECT_EQ(sent[0].first.user, "Admin");
  EXPECT_EQ(sent[0].first.password, "240517");
  EXPECT_FALSE(dialog->isVisible());
  // A sent batch ends with Rejected, because Accepted is the result of OnOK for a device typed
  // into the fields.
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(DeviceAddDialogTest, SelectAllTicksAndUnticks) {
  StartDevices();
  auto dialog = OpenWithResults();
  // One button does both jobs, and its text names what the next click will do, so it changes after
  // each call.
  auto* button = static_cast<QPushButton*>(dialog->Control(CDlgDeviceAdd::kSelectAll));
  dialog->OnSelectAll();
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(dialog->IsRowChecked(r));
  EXPECT_EQ(button->text(), "IDS_UNSELECTALL");
  dialog->OnSelectAll();
  for (int r = 0; r < 4; ++r) EXPECT_FALSE(dialog->IsRowChecked(r));
  EXPECT_EQ(button->text(), "IDS_SELECTALL");
}

TEST_F(DeviceAddDialogTest, RowsAreEditedAndAdded) {
  Boxes boxes;
  CDlgDeviceAdd dialog;
  dialog.show();
  dialog.OnSearchToggle();
  dialog.OnEditDevice();
  EXPECT_EQ(boxes.Texts(), QStringList{"IDS_SELECTADEVICE"});

  // Add to List: the dialog keeps what was typed the last time.
  OnModalOf<EditDevice>([](EditDevice* e) {
    EXPECT_EQ(e->NameEdit()->text(), "device");
    Type(e->AddressEdit(), "10.99.0.9");
    // The two ports get different values, so a mix-up of the media and command columns would show
    // below.
    Type(e->MediaPortEdit(), "9100");
    Type(e->CommandPortEdit(), "8100");
    e->OnOK();
  });
  // The nested dialog runs inside this call, so the handler that fills and closes it has to be
  // registered beforehand.
  dialog.OnAddToList();
  ASSERT_EQ(dialog.RowCount(), 1);
  EXPECT_EQ(dialog.RowText(0, CDlgDeviceAdd::kColAddress), "10.99.0.9");
  EXPECT_EQ(dialog.RowText(0, CDlgDeviceAdd::kColCommandPort), "8100");
  EXPECT_EQ(dialog.RowText(0, CDlgDeviceAdd::kColMediaPort), "9100");
  OnModalOf<EditDevice>([](EditDevice* e) {
    EXPECT_EQ(e->AddressEdit()->text(), "10.99.0.9");
    // Cancelling must add nothing, even though the fields already hold a complete device from the
    // last time.
    e->reject();
  });
  dialog.OnAddToList();
  EXPECT_EQ(dialog.RowCount(), 1);

  // Edit Device replaces the selected row's columns.
  dialog.SelectRow(0);
  OnModalOf<EditDevice>([](EditDevice* e) {
    EXPECT_EQ(e->MediaPortEdit()->text(), "9100");
    EXPECT_EQ(e->CommandPortEdit()->text(), "8100");
    Type(e->NameEdit(), "hall");
    Type(e->UserEdit(), "root");
    e->OnOK();
  });
  dialog.OnEditDevice();
  EXPECT_EQ(dialog.RowText(0, CDlgDeviceAdd::kColName), "hall");
  EXPECT_EQ(dialog.RowText(0, CDlgDeviceAdd::kColUser), "root");
}

TEST_F(DeviceAddDialogTest, EnterAndEscapeLeaveItOpen) {
  CDlgDeviceAdd dialog;
  dialog.show();
  // A plain QDialog closes on Escape and presses its default button on Return or Enter, so the
  // dialog has to keep these keys from getting that far.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
  }
  QApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  dialog.close();  // the close box cancels
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(DeviceAddDialogTest, TypedDeviceNeedsAddressAndName) {
  Boxes boxes;
  CDlgDeviceAdd dialog;
  dialog.show();
  // The address is tested before the name: the first OnOK stops at the empty address, the second
  // gets past it and stops at the empty name. Each leaves the dialog open.
  static_cast<QLineEdit*>(dialog.Control(CDlgDeviceAdd::kAddressEdit))->clear();
  dialog.OnOK();
  static_cast<QLineEdit*>(dialog.Control(CDlgDeviceAdd::kAddressEdit))->setText("10.99.0.7");
  static_cast<QLineEdit*>(dialog.Control(CDlgDeviceAdd::kNameEdit))->clear();
  dialog.OnOK();
  EXPECT_EQ(boxes.Texts(), (QStringList{"IDS_INPUT_DOMAIN", "IDS_INPUT_DEV_NAME"}));
  EXPECT_TRUE(dialog.isVisible());
  static_cast<QLineEdit*>(dialog.Control(CDlgDeviceAdd::kNameEdit))->setText("door");
  dialog.OnOK();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Typed().info.address, "10.99.0.7");
  // The ports and the legacy address were not touched by this test, so these values are the ones
  // the dialog supplies itself.
  EXPECT_EQ(dialog.Typed().info.media_port, 9000);
  EXPECT_EQ(dialog.Typed().info.command_port, 8000);
  EXPECT_EQ(dialog.Typed().legacy_address, "192.168.100.1");
}

TEST_F(DeviceAddDialogTest, IdentifierModeShowsTheLookedUpAddressBeforeGoingOn) {
  dvrsim::DvrSimConfig config;
  config.directory = true;
  dvrsim::DvrSim directory(config);
  ASSERT_TRUE(directory.Start());
  // The entry gives the media port first and the command port second, as the checks at the end of
  // the test show.
  directory.AddDirectoryEntry("PLM0001", dvrsim::DirectoryEntry{{10, 99, 0, 2}, 9123, 8123});
  const std::string servers = "127.0.0.1:" + std::to_string(directory.directory_port());
  // The variable is set before the dialog exists, so the lookup made by OnOK goes to the
  // simulator.
  setenv("XJ_VOREVI_DIRECTORY_SERVERS", servers.c_str(), 1);

  Boxes boxes;
  CDlgDeviceAdd dialog;
  dialog.show();
  // Index 1 is the identifier mode, in which the identifier field is enabled in place of the
  // address field.
  static_cast<QComboBox*>(dialog.Control(CDlgDeviceAdd::kModeCombo))->setCurrentIndex(1);
  EXPECT_FALSE(dialog.Control(CDlgDeviceAdd::kAddressEdit)->isEnabled());
  EXPECT_TRUE(dialog.Control(CDlgDeviceAdd::kDeviceIdEdit)->isEnabled());
  static_cast<QLineEdit*>(dialog.Control(CDlgDeviceAdd::kDeviceIdEdit))->setText("PLM0001");

  // A queued answer serves for one box. The first OnOK gets Cancel and leaves the dialog open,
  // while the second finds no queued answer and gets OK.
  boxes.answers.push_back(palomer::ui::kIdCancel);  // the operator does not go on at first
  dialog.OnOK();
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_TRUE(boxes.seen[0].text.contains("10.99.0.2"));
  EXPECT_TRUE(boxes.seen[0].text.contains("9123"));
  EXPECT_TRUE(boxes.seen[0].text.contains("8123"));
  EXPECT_TRUE(dialog.isVisible());

  dialog.OnOK();  // answered OK
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Typed().info.address, "10.99.0.2");
  EXPECT_EQ(dialog.Typed().info.media_port, 9123);
  EXPECT_EQ(dialog.Typed().info.command_port, 8123);
}

TEST_F(DeviceAddDialogTest, AFailedLookupIsToldAndTheFieldsGoOn) {
  dvrsim::DvrSimConfig config;
  config.directory = true;
  dvrsim::DvrSim directory(config);
  ASSERT_TRUE(directory.Start());
  const std::string servers = "127.0.0.1:" + std::to_string(directory.directory_port());
  setenv("XJ_VOREVI_DIRECTORY_SERVERS", servers.c_str(), 1);
  Boxes boxes;
  CDlgDeviceAdd dialog;
  dialog.show();
  static_cast<QComboBox*>(dialog.Control(CDlgDeviceAdd::kModeCombo))->setCurrentIndex(1);
  // Nothing was entered in the directory, so the lookup of this identifier cannot succeed.
  static_cast<QLineEdit*>(dialog.Control(CDlgDeviceAdd::kDeviceIdEdit))->setText("UNKNOWN");
  dialog.OnOK();
  EXPECT_EQ(boxes.Texts(), QStringList{"GetDvrIpPort failed"});
  // A failed lookup does not keep the dialog open. It is accepted after the message, and the
  // address, which was never typed, comes out as 0.0.0.0.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Typed().info.address, "0.0.0.0");
}

}  // namespace
}  // namespace palomer::test
