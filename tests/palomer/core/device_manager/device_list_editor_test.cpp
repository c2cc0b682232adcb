// The device manager's changes to the lists: identifiers from the counters,
// name and address tests, device and channel entries, and removals that
// take everything below along.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../devices/fake_device_session.h"
#include "core/device_manager/device_list_editor.h"

namespace palomer {
namespace {

// A stand-in session: counts the sessions alive.
struct FakeSession : test::FakeDeviceSession {
  // The counter belongs to the test and has to outlive the session, whose destructor still writes
  // to it.
  explicit FakeSession(int* alive) : alive_(alive) { ++*alive_; }
  ~FakeSession() override { --*alive_; }
  int* alive_;
};

// The lists hold their entries by pointer, so the returned reference stays valid while more
// devices are added, until this entry is removed.
_devInfo& AddDevice(DeviceLists& lists, std::int32_t area_id, const std::string& address, int channels) {
  _SearchDeviceInfo info;
  info.address = address;
  info.name = "dvr";
  info.media_port = 9000;
  info.command_port = 8000;
  lists.devices.push_back(BuildDeviceEntry(lists, area_id, info, 0, address, 0));
  _devInfo& d = *lists.devices.back();
  // The count has to be set before CreateChannelEntries, which makes that many channels.
  d.channel_count = static_cast<std::uint8_t>(channels);
  CreateChannelEntries(lists, d, 0, 0);
  return d;
}

TEST(DeviceListEditor, NewEntriesTakeTheNextIdentifiers) {
  DeviceLists lists;
  // The counter holds the last identifier given out. Projects and areas share it, so from 4 the
  // project gets 5 and the area 6.
  lists.counters.area = 4;
  _GroupInfo& project = AddProject(lists, "Site");
  _GroupInfo& area = AddArea(lists, project.id, "Hall");
  EXPECT_EQ(project.id, 5);
  EXPECT_EQ(project.has_parent, 0);
  EXPECT_EQ(area.id, 6);
  EXPECT_EQ(area.has_parent, 1);
  EXPECT_EQ(area.parent_id, 5);
  EXPECT_EQ(lists.counters.area, 6);

  lists.counters.device = 9;
  _SearchDeviceInfo info;
  info.address = "10.0.0.1";
  auto dropped = BuildDeviceEntry(lists, area.id, info, 0, "", 0);  // a failed connection drops it
  EXPECT_EQ(dropped->id, 10);
  EXPECT_EQ(BuildDeviceEntry(lists, area.id, info, 0, "", 0)->id, 11);  // the counter stayed advanced
}

TEST(DeviceListEditor, NameAndAddressTests) {
  DeviceLists lists;
  AddProject(lists, "Site");
  EXPECT_TRUE(AreaNameExists(lists, "Site"));
  // The comparison is case-sensitive.
  EXPECT_FALSE(AreaNameExists(lists, "site"));
  AddDevice(lists, 0, "10.0.0.1", 0);
  EXPECT_TRUE(DeviceExists(lists, "10.0.0.1", 9000, 8000));
  // Address, media port and command port all have to match; one different port makes it another
  // device.
  EXPECT_FALSE(DeviceExists(lists, "10.0.0.1", 9000, 8001));
  // The whole address is compared, so one that merely begins with a known address does not count.
  EXPECT_FALSE(DeviceExists(lists, "10.0.0.10", 9000, 8000));
  EXPECT_FALSE(DeviceExists(lists, "dvr", 9000, 8000));  // names are not addresses
}

TEST(DeviceListEditor, DeviceEntryFromTheOperatorsValues) {
  DeviceLists lists;
  _SearchDeviceInfo info;
  info.name = "gate";
  info.address = "camera.example.test";
  info.media_port = 9100;
  info.command_port = 8100;
  info.user = "admin";
  info.password = "pw";
  // The last two arguments are the same address as text and as a number: C0.A8.64.01 in
  // hexadecimal is 192.168.100.1.
  auto d = BuildDeviceEntry(lists, 3, info, 0, "192.168.100.1", 0xC0A86401);
  EXPECT_EQ(d->area_id, 3);
  EXPECT_STREQ(d->name, "gate");
  EXPECT_STREQ(d->address, "camera.example.test");
  EXPECT_STREQ(d->display, "gate(camera.example.test)");
  EXPECT_EQ(d->media_port, 9100);
  EXPECT_EQ(d->command_port, 8100);
  EXPECT_EQ(d->user, "admin");
  EXPECT_EQ(d->password, "pw");
  EXPECT_STREQ(d->legacy_address, "192.168.100.1");
  EXPECT_EQ(d->legacy_address_value, 0xC0A86401u);
  // Building an entry opens no connection, so the session stays null until somebody connects the
  // device.
  EXPECT_EQ(d->session, nullptr);

  // The display text is cut to 31 bytes, never inside a character.
  info.name = "\xE9\x97\xA8\xE9\x97\xA8\xE9\x97\xA8";  // three three-byte characters
  info.address = std::string(30, '1');
  d = BuildDeviceEntry(lists, 3, info, 0, "", 0);
  // Three characters take 9 bytes, the bracket 1 and the digits the remaining 21, which makes 31.
  // The other nine digits and the closing bracket are lost.
  EXPECT_EQ(std::string(d->display), "\xE9\x97\xA8\xE9\x97\xA8\xE9\x97\xA8(" + std::string(21, '1'));
}

TEST(DeviceListEditor, ChannelEntriesAndTheirSingleStreamFlags) {
  DeviceLists lists;
  lists.counters.channel = 99;
  _SearchDeviceInfo info;
  info.name = "nvr";
  info.address = "10.0.0.2";
  lists.devices.push_back(BuildDeviceEntry(lists, 1, info, 0, "", 0));
  _devInfo& d = *lists.devices.back();
  d.channel_count = 16;
  CreateChannelEntries(lists, d, 0x01000401, 0x04000008);
  ASSERT_EQ(lists.channels.size(), 16u);
  const _ChnlInfo& first = *lists.channels[0];
  EXPECT_EQ(first.id, 100);
  EXPECT_EQ(first.device_id, d.id);
  EXPECT_STREQ(first.name, "nvr(10.0.0.2)_Ch01");
  EXPECT_STREQ(first.name2, "nvr(10.0.0.2)_Ch100");
  // Channel numbers start at 0 but the names count from 1: channel 0 is _Ch01, and the last of the
  // sixteen is _Ch16.
  EXPECT_EQ(first.channel, 0);
  EXPECT_EQ(first.stream, 1);
  EXPECT_EQ(first.device, &d);
  // With this pair of values channels 0 to 3 stay without the flag, and 4 to 15 carry it.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(lists.channels[i]->single_stream, i >= 4 ? 1 : 0) << i;
  EXPECT_STREQ(lists.channels[15]->name, "nvr(10.0.0.2)_Ch16");

  // For the same channel and the same first value, a second value lower by one takes the flag
  // away.
  EXPECT_EQ(SingleStreamFlag(0x01000402, 0x04000009, 0), 1);
  EXPECT_EQ(SingleStreamFlag(0x01000402, 0x04000008, 0), 0);
  d.kind = kDeviceKindCamera;  // camera channels never carry the flag
  // This pair has just given channel 0 the flag, so a flag of 0 here comes from the kind of the
  // device.
  CreateChannelEntries(lists, d, 0x01000402, 0x04000009);
  EXPECT_EQ(lists.channels.back()->single_stream, 0);
}

TEST(DeviceListEditor, RemovingAnAreaTakesItsBranchAlong) {
  DeviceLists lists;
  _GroupInfo& top = AddProject(lists, "Site");
  // Identifiers are copied out as numbers, because the references to removed entries are no longer
  // valid after RemoveArea.
  const int top_id = top.id;
  const int a = AddArea(lists, top_id, "A").id;
  const int b = AddArea(lists, top_id, "B").id;
  const int b1 = AddArea(lists, b, "B1").id;
  const int other = AddProject(lists, "Other").id;
  AddDevice(lists, top_id, "10.0.0.1", 2);
  AddDevice(lists, a, "10.0.0.2", 2);
  // B has no device of its own, so this one is reached only by going down two levels, from Site
  // through B to B1.
  AddDevice(lists, b1, "10.0.0.3", 4);
  const int kept = AddDevice(lists, other, "10.0.0.4", 1).id;

  int closed = 0;
  // The callback is there for devices with a session, and none has one here. Three devices with 2
  // + 2 + 4 channels go, and one device with one channel stays.
  RemoveArea(lists.areas, lists.devices, lists.channels, top_id, [&](_devInfo&) { ++closed; });
  EXPECT_EQ(closed, 0);  // nothing was connected
  ASSERT_EQ(lists.areas.size(), 1u);
  EXPECT_EQ(lists.areas[0]->id, other);
  ASSERT_EQ(lists.devices.size(), 1u);
  EXPECT_EQ(lists.devices[0]->id, kept);
  ASSERT_EQ(lists.channels.size(), 1u);
  EXPECT_EQ(lists.channels[0]->device_id, kept);
}

TEST(DeviceListEditor, ConnectedDevicesAreFoundAndClosedBeforeRemoval) {
  DeviceLists lists;
  const int top = AddProject(lists, "Site").id;
  const int sub = AddArea(lists, top, "A").id;
  _devInfo& deep = AddDevice(lists, sub, "10.0.0.2", 1);
  int alive = 0;
  deep.session = new FakeSession(&alive);
  // Without whole_branch only devices directly in the given area count. The connected one lies in
  // the area below, so the project alone reports none.
  EXPECT_FALSE(HasConnectedDevice(lists.areas, lists.devices, top, /*whole_branch=*/false));
  EXPECT_TRUE(HasConnectedDevice(lists.areas, lists.devices, top, /*whole_branch=*/true));
  EXPECT_TRUE(HasConnectedDevice(lists.areas, lists.devices, sub, false));

  std::vector<int> closed;
  // RemoveArea leaves the closing to the callback, which gets the entry while it still exists and
  // has to delete the session and clear the pointer.
  RemoveArea(lists.areas, lists.devices, lists.channels, top, [&](_devInfo& d) {
    closed.push_back(d.id);
    delete d.session;
    d.session = nullptr;
  });
  EXPECT_EQ(closed.size(), 1u);
  // The count falls back to 0, which shows that the session was destroyed once, in the callback.
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(lists.devices.empty());
}

}  // namespace
}  // namespace palomer
