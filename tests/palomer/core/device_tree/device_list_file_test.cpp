/*
 * Checks how device lists are read from and written to a file of records, each an 8-byte header
 * and a body of fixed size. The first tests build records by hand at literal offsets, so the
 * parser is held to the layout and not to the program's own encoder; later ones go through
 * SerializeDeviceList and back. ParseDeviceList fills the lists even from a damaged file and
 * returns whether it reads whole; KeepWhatHoldsTogether then reduces the rest to a list that can
 * be saved as a whole one. The last tests save to real files, one of them with the saving process
 * killed midway.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>
#include <random>

#include "core/device_tree/device_list_file.h"
#include "base_services/le_bytes.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

// The header is little-endian: the magic in bytes 0 to 3, the type in 4 and 5, the length in 6 and
// 7. The length counts the body without these 8 bytes. The types used below are 0 for an area, 2
// for a device, 4 for a channel and 8 for a window.
std::string Header(std::uint32_t magic, std::uint16_t type, std::uint16_t length) {
  std::string h(8, '\0');
  auto* p = reinterpret_cast<unsigned char*>(h.data());
  le::Put32(p, magic);
  le::Put16(p + 4, type);
  le::Put16(p + 6, length);
  return h;
}

// A body of `size` bytes with little-endian values placed at offsets.
struct Body {
  // The zero fill matters: fields not set read as 0 or as empty text, and Str relies on it for the
  // terminator.
  explicit Body(std::size_t size) : bytes(size, '\0') {}
  Body& I32(std::size_t off, std::int32_t v) {
    le::PutS32(reinterpret_cast<unsigned char*>(bytes.data()) + off, v);
    return *this;
  }
  Body& U16(std::size_t off, std::uint16_t v) {
    le::Put16(reinterpret_cast<unsigned char*>(bytes.data()) + off, v);
    return *this;
  }
  Body& U8(std::size_t off, std::uint8_t v) {
    bytes[off] = static_cast<char>(v);
    return *this;
  }
  // Copies the characters without a terminator and without a bounds check, so the offset plus the
  // length must stay within the body. A text may fill its field to the last byte, which the
  // terminator test uses.
  Body& Str(std::size_t off, const std::string& s) {
    std::memcpy(bytes.data() + off, s.data(), s.size());
    return *this;
  }
  std::string bytes;
};

// The setters return a reference to the temporary body. It lives until the end of the full
// expression, so std::move can take its bytes into the returned value instead of copying them.
Body AreaBody() { return std::move(Body(140).I32(0, 7).Str(4, "Building A").I32(132, 1).I32(136, 3)); }

// Device 12 lies in area 7, the one AreaBody makes. It claims 16 channels although ChannelBody
// supplies one, so a list of these bodies does not hold together until a test adjusts the count.
Body DeviceBody() {
  Body b(204);
  b.I32(0, 2).I32(4, 12).I32(8, 7).I32(12, 0x12345678)  // session slot: ignored
      .I32(16, 1).Str(20, "cam.example.test").Str(84, "Gate(cam.example.test)").Str(116, "Gate")
      .Str(148, "10.0.0.9").I32(168, 0x0900000A).U16(172, 8001).U16(174, 9001).Str(176, "admin")
      .Str(186, "pa'ss").U8(200, 16);
  return b;
}

// Channel 33 of device 12. The values at 8, 12, 16, 152 and 328 stand in run-time slots and are
// nonzero so that a test can see them dropped, while bytes 151 and 325 to 327 are reserved ones
// that must survive a save. The schedule starts at 157 with 7 rows of 24 bytes; its last entry is
// 157 + 6 * 24 + 23 = 324, right before the reserved bytes.
Body ChannelBody() {
  Body b(340);
  b.I32(0, 33).I32(4, 12).I32(8, 0x11111111).I32(12, 0x22222222).I32(16, 0x33333333)
      .Str(20, "Gate_Ch01").Str(84, "second").U8(148, 3).U8(149, 1).U8(150, 1).U8(151, 0x5A)
      .I32(152, 0x44444444).U8(156, 1).U8(157 + 0 * 24 + 0, 1).U8(157 + 6 * 24 + 23, 1)
      .U8(325, 0xA1).U8(326, 0xA2).U8(327, 0xA3).I32(328, 0x55555555);
  return b;
}

Body WindowBody(std::int32_t index, std::int32_t channel, const std::string& caption) {
  return std::move(Body(56).I32(0, index).I32(4, channel).Str(8, caption));
}

// The records come as area, device, channel, window, which is not the order the program saves them
// in, so reading must not depend on it. The result of the parse is not checked: with one window
// record this file does not read whole.
TEST(ListDat, EveryRecordTypeAndFieldOffset) {
  const std::string file = Header(0xAA55, 0, 140) + AreaBody().bytes + Header(0xAA55, 2, 204) +
                           DeviceBody().bytes + Header(0xAA55, 4, 340) + ChannelBody().bytes +
                           Header(0xAA55, 8, 56) + WindowBody(5, 33, "Gate_Ch01").bytes;
  DeviceLists l;
  ParseDeviceList(file, &l);
  ASSERT_EQ(l.areas.size(), 1u);
  EXPECT_EQ(l.areas[0]->id, 7);
  EXPECT_STREQ(l.areas[0]->name, "Building A");
  EXPECT_EQ(l.areas[0]->has_parent, 1);
  EXPECT_EQ(l.areas[0]->parent_id, 3);

  ASSERT_EQ(l.devices.size(), 1u);
  const _devInfo& d = *l.devices[0];
  EXPECT_EQ(d.kind, 2);
  EXPECT_EQ(d.id, 12);
  EXPECT_EQ(d.area_id, 7);
  // The file holds a nonzero value in this slot. A pointer from an earlier run means nothing now,
  // so it must not reach the entry.
  EXPECT_EQ(d.session, nullptr);
  EXPECT_EQ(d.is_domain, 1);
  EXPECT_STREQ(d.address, "cam.example.test");
  EXPECT_STREQ(d.display, "Gate(cam.example.test)");
  EXPECT_STREQ(d.name, "Gate");
  EXPECT_STREQ(d.legacy_address, "10.0.0.9");
  EXPECT_EQ(d.legacy_address_value, 0x0900000Au);
  EXPECT_EQ(d.command_port, 8001);
  EXPECT_EQ(d.media_port, 9001);
  EXPECT_EQ(d.user, "admin");
  EXPECT_EQ(d.password, "pa'ss");
  EXPECT_EQ(d.channel_count, 16);

  ASSERT_EQ(l.channels.size(), 1u);
  const _ChnlInfo& c = *l.channels[0];
  EXPECT_EQ(c.id, 33);
  EXPECT_EQ(c.device_id, 12);
  EXPECT_EQ(c.session, nullptr);
  EXPECT_EQ(c.runtime_value, 0);
  EXPECT_EQ(c.live_session, nullptr);
  EXPECT_STREQ(c.name, "Gate_Ch01");
  EXPECT_STREQ(c.name2, "second");
  EXPECT_EQ(c.channel, 3);
  EXPECT_EQ(c.stream, 1);
  EXPECT_EQ(c.single_stream, 1);
  // Parsing leaves the channel without its device, even though the device record came first;
  // device_id is the link until the lists are tied.
  EXPECT_EQ(c.device, nullptr);
  EXPECT_EQ(c.schedule_flag, 1);
  EXPECT_EQ(c.schedule[0], 1);
  EXPECT_EQ(c.schedule[6 * 24 + 23], 1);
  EXPECT_EQ(c.schedule[1], 0);
  EXPECT_EQ(c.window, nullptr);

  EXPECT_EQ(l.windows[5].window, 5);
  EXPECT_EQ(l.windows[5].channel_id, 33);
  EXPECT_STREQ(l.windows[5].caption, "Gate_Ch01");
  // Comes from the window record. In the damage cases below, files without a window record in
  // range leave it false.
  EXPECT_TRUE(l.device_page_mode);
  EXPECT_EQ(l.counters.area, 7);
  EXPECT_EQ(l.counters.device, 12);
  EXPECT_EQ(l.counters.channel, 33);
  EXPECT_EQ(l.counters.group, -1);

  // A separate step after parsing, because a saved file holds its channels before its devices. It
  // matches device_id 12 to the device's id and sets a plain pointer to an entry that the list
  // owns.
  l.TieChannelsToDevices();
  EXPECT_EQ(l.channels[0]->device, l.devices[0].get());
}

// One damaged file, with the number of records still read from it, the page mode it leaves, and
// whether it counts as whole.
struct DamageCase {
  const char* name;
  std::string bytes;
  std::size_t areas, devices, channels;
  bool page_mode;
  bool whole;
};

TEST(ListDat, DamagedShortAndUnknownRecords) {
  const std::string area = Header(0xAA55, 0, 140) + AreaBody().bytes;
  // Eight bytes, the size of a header. A header that is not recognised is skipped alone and
  // reading goes on 8 bytes later, so the junk before a good record has to be a multiple of 8 for
  // that record to be found: 16 bytes here, and the 200 zero bytes of the length case are 25
  // steps.
  const std::string junk8 = "\x01\x02\x03\x04\x05\x06\x07\x08";
  // None of these reads whole, since a whole file has all 64 window records. A window index is
  // taken from 0 to 63, and a record outside that range does not set the page mode either.
  const DamageCase cases[] = {
      // Every file of ours ends with the window records: an empty one was cut.
      {"empty file", "", 0, 0, 0, false, false},
      {"one whole record", area, 1, 0, 0, false, false},
      {"header alone", Header(0xAA55, 2, 204), 0, 0, 0, false, false},
      {"short body dropped", Header(0xAA55, 2, 204) + std::string(203, 'x'), 0, 0, 0, false, false},
      {"trailing partial header", area + "\x55\xAA\x00", 1, 0, 0, false, false},
      {"bad magic skipped 8 bytes at a time", junk8 + junk8 + area, 1, 0, 0, false, false},
      {"unknown type: header only skipped", Header(0xAA55, 6, 16) + std::string(16, '\0') + area, 1, 0, 0, false,
       false},
      // A device header with length 200: the 200 bytes after it are scanned as headers.
      {"known type with another length", Header(0xAA55, 2, 200) + std::string(200, '\0') + area, 1, 0, 0, false,
       false},
      {"window index 70 ignored", Header(0xAA55, 8, 56) + WindowBody(70, 1, "x").bytes, 0, 0, 0, false, false},
      {"window index -1 ignored", Header(0xAA55, 8, 56) + WindowBody(-1, 1, "x").bytes, 0, 0, 0, false, false},
      {"window index 63 taken", Header(0xAA55, 8, 56) + WindowBody(63, 1, "x").bytes, 0, 0, 0, true, false},
      {"magic in the high half is no magic", Header(0x0000AA55u | 0x10000u, 0, 140) + AreaBody().bytes, 0, 0, 0,
       false, false},
  };
  for (const auto& c : cases) {
    DeviceLists l;
    EXPECT_EQ(ParseDeviceList(c.bytes, &l), c.whole) << c.name;
    // The check that fills no lists has to agree with the parse on every file.
    EXPECT_EQ(DeviceListReadsWhole(c.bytes), c.whole) << c.name;
    EXPECT_EQ(l.areas.size(), c.areas) << c.name;
    EXPECT_EQ(l.devices.size(), c.devices) << c.name;
    EXPECT_EQ(l.channels.size(), c.channels) << c.name;
    EXPECT_EQ(l.device_page_mode, c.page_mode) << c.name;
  }
}

// One project with an area below it, two devices (four and two channels)
// in the area, no window showing a channel: a list as the program saves it.
DeviceLists Site() {
  // Area 11 lies below area 10, and devices 20 and 21 both lie in area 11. The tests below break
  // one of these links at a time.
  DeviceLists l;
  for (int i = 0; i < 2; ++i) {
    auto a = std::make_unique<_GroupInfo>();
    a->id = 10 + i;
    a->has_parent = i;
    a->parent_id = i ? 10 : 0;
    l.areas.push_back(std::move(a));
  }
  const int channels[] = {4, 2};
  for (int d = 0; d < 2; ++d) {
    auto dev = std::make_unique<_devInfo>();
    dev->id = 20 + d;
    dev->area_id = 11;
    dev->channel_count = static_cast<std::uint8_t>(channels[d]);
    for (int c = 0; c < channels[d]; ++c) {
      auto ch = std::make_unique<_ChnlInfo>();
      // The identifier comes from the number of channels made so far: 30 to 33 go to device 20, 34
      // and 35 to device 21. So channels[5] in the cases below is the second channel of device 21.
      ch->id = static_cast<std::int32_t>(l.channels.size()) + 30;
      ch->device_id = dev->id;
      ch->channel = static_cast<std::uint8_t>(c);
      l.channels.push_back(std::move(ch));
    }
    l.devices.push_back(std::move(dev));
  }
  for (auto& w : l.windows) w.channel_id = -1;
  return l;
}

// A saved list's own shape tells a file cut at a record boundary, or one
// whose records do not hold together, from a whole one.
TEST(ListDat, CutOrInconsistentListsDoNotReadWhole) {
  // Record sizes with the 8-byte header: 340 + 8, 140 + 8, 204 + 8 and 56 + 8.
  constexpr std::size_t kChannel = 348, kArea = 148, kDevice = 212, kWindow = 64;
  const std::string whole = SerializeDeviceList(Site());
  // The boundaries follow the order of saving: the channels end at 2088, the areas at 2384 and the
  // devices at 2808.
  const std::size_t channels_end = 6 * kChannel, areas_end = channels_end + 2 * kArea,
                    devices_end = areas_end + 2 * kDevice;
  // Stops the test if the layout is not 2808 + 4096 = 6904 bytes, because the cuts below would
  // then fall inside records and test something else.
  ASSERT_EQ(whole.size(), devices_end + 64 * kWindow);
  // Starts from a new Site each time, so a case carries its own change and no other.
  const auto changed = [](const std::function<void(DeviceLists&)>& change) {
    DeviceLists l = Site();
    change(l);
    return SerializeDeviceList(l);
  };
  // Two window records change places.
  std::string swapped = whole;
  // Both pieces are taken from the untouched copy, so the second replace does not read what the
  // first one wrote. The lengths are equal and no other record moves.
  swapped.replace(devices_end, kWindow, whole.substr(devices_end + kWindow, kWindow));
  swapped.replace(devices_end + kWindow, kWindow, whole.substr(devices_end, kWindow));
  // Reading whole asks for exactly 64 window records in order, for parents, areas and devices that
  // exist, for channel counts that match the records, and for identifiers used once. The list
  // without areas and devices meets all of this and is whole.
  const struct {
    const char* name;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"whole", whole, true},
      {"nothing but the window records", changed([](DeviceLists& l) { l = DeviceLists(); }), true},
      {"cut after the channel records", whole.substr(0, channels_end), false},
      {"cut after the area records", whole.substr(0, areas_end), false},
      {"cut after the device records", whole.substr(0, devices_end), false},
      {"cut after 63 window records", whole.substr(0, whole.size() - kWindow), false},
      {"window records out of order", swapped, false},
      {"a window record more", whole + whole.substr(devices_end, kWindow), false},
      {"a channel of a device not in the list", changed([](DeviceLists& l) { l.channels[5]->device_id = 99; }),
       false},
      {"a device in an area not in the list", changed([](DeviceLists& l) { l.devices[1]->area_id = 99; }), false},
      {"an area below an area not in the list", changed([](DeviceLists& l) { l.areas[1]->parent_id = 99; }),
       false},
      {"a device counting more channels than the list holds",
       changed([](DeviceLists& l) { l.devices[0]->channel_count = 5; }), false},
      {"a device counting fewer channels than the list holds",
       changed([](DeviceLists& l) { l.devices[1]->channel_count = 1; }), false},
      {"two channels of one identifier", changed([](DeviceLists& l) { l.channels[1]->id = l.channels[0]->id; }),
       false},
      {"two devices of one identifier",
       changed([](DeviceLists& l) {
         // Giving both devices the same identifier would also leave the channels of device 21
         // without an owner. So all six are moved to 20 and both devices count 6, which leaves the
         // repeated identifier as the one thing wrong.
         l.devices[1]->id = 20;
         for (auto& c : l.channels) c->device_id = 20;
         l.devices[0]->channel_count = 6;
         l.devices[1]->channel_count = 6;
       }),
       false},
  };
  for (const auto& c : cases) {
    DeviceLists l;
    EXPECT_EQ(ParseDeviceList(c.bytes, &l), c.whole) << c.name;
    EXPECT_EQ(DeviceListReadsWhole(c.bytes), c.whole) << c.name;
  }
  // A file cut after its channel records: its windows show nothing (no
  // channel to connect them to at start).
  DeviceLists cut;
  ParseDeviceList(whole.substr(0, channels_end), &cut);
  for (const WndAssignRecord& w : cut.windows) EXPECT_EQ(w.channel_id, -1) << w.window;
}

// What is recovered of a list that does not read whole holds together, so
// the list the program saves of it (after the operator's changes, say) reads
// whole at the next start instead of being taken for damaged again; what the
// tree can show is kept.
TEST(ListDat, WhatIsRecoveredOfADamagedListSavesAsAWholeOne) {
  constexpr std::size_t kChannel = 348, kArea = 148, kDevice = 212;
  const auto changed = [](const std::function<void(DeviceLists&)>& change) {
    DeviceLists l = Site();
    change(l);
    return SerializeDeviceList(l);
  };
  const std::string whole = SerializeDeviceList(Site());
  // The numbers follow from the links. Channels go with a missing device: cut before the devices,
  // all six are lost. A device in a missing area goes with its channels, which leaves one device
  // and four channels. An area with a missing parent is kept, and so is an area below itself.
  // Where two devices share identifier 20, one goes, and the two channels still naming 21 go as
  // well.
  const struct {
    const char* name;
    std::string bytes;
    std::size_t areas, devices, channels;
    // The count is set to the channels that are left: device 21 drops from 2 to 1 when channel 35
    // is lost, device 20 from 4 to 3 when two channels share an identifier, and a claimed 5 goes
    // back to 4.
    std::vector<int> counts;  // each kept device's channel count, in order
  } cases[] = {
      {"cut after the channel records", whole.substr(0, 6 * kChannel), 0, 0, 0, {}},
      {"cut after the device records", whole.substr(0, 6 * kChannel + 2 * kArea + 2 * kDevice), 2, 2, 6, {4, 2}},
      {"a channel of a device not in the list", changed([](DeviceLists& l) { l.channels[5]->device_id = 99; }), 2, 2,
       5, {4, 1}},
      {"a device in an area not in the list", changed([](DeviceLists& l) { l.devices[1]->area_id = 99; }), 2, 1, 4,
       {4}},
      {"an area below an area not in the list", changed([](DeviceLists& l) { l.areas[1]->parent_id = 99; }), 2, 2, 6,
       {4, 2}},
      {"an area below itself", changed([](DeviceLists& l) { l.areas[1]->parent_id = 11; }), 2, 2, 6, {4, 2}},
      {"a device counting more channels than the list holds",
       changed([](DeviceLists& l) { l.devices[0]->channel_count = 5; }), 2, 2, 6, {4, 2}},
      {"two channels of one identifier", changed([](DeviceLists& l) { l.channels[1]->id = l.channels[0]->id; }), 2,
       2, 5, {3, 2}},
      {"two devices of one identifier", changed([](DeviceLists& l) { l.devices[1]->id = 20; }), 2, 1, 4, {4}},
  };
  for (const auto& c : cases) {
    DeviceLists l;
    // The parse must report the damage and still fill the lists, since the repair works on what it
    // read.
    ASSERT_FALSE(ParseDeviceList(c.bytes, &l)) << c.name;
    KeepWhatHoldsTogether(&l);
    EXPECT_EQ(l.areas.size(), c.areas) << c.name;
    EXPECT_EQ(l.devices.size(), c.devices) << c.name;
    EXPECT_EQ(l.channels.size(), c.channels) << c.name;
    std::vector<int> counts;
    for (const auto& d : l.devices) counts.push_back(d->channel_count);
    EXPECT_EQ(counts, c.counts) << c.name;
    // Saving writes all 64 window records again, so even the list that was cut before them reads
    // whole afterwards.
    EXPECT_TRUE(DeviceListReadsWhole(SerializeDeviceList(l))) << c.name;
  }
  // An area whose parent is missing is shown at the top, its devices in it.
  DeviceLists lifted;
  ParseDeviceList(changed([](DeviceLists& l) { l.areas[1]->parent_id = 99; }), &lifted);
  KeepWhatHoldsTogether(&lifted);
  // The area loses its parent but keeps its identifier 11, so the devices in it need no change.
  EXPECT_EQ(lifted.areas[1]->has_parent, 0);
  EXPECT_EQ(lifted.devices[0]->area_id, 11);
}

TEST(ListDat, TextFieldsWithoutTerminatorAreCutInsideTheirField) {
  Body b = DeviceBody();
  // The name field covers bytes 116 to 147 and the next field starts at 148. Read as a plain C
  // string, the name would run on into the address.
  b.Str(116, std::string(32, 'N'));  // name fills its field, no zero
  DeviceLists l;
  ParseDeviceList(Header(0xAA55, 2, 204) + b.bytes, &l);
  ASSERT_EQ(l.devices.size(), 1u);
  // One of the 32 characters gives way to the terminator.
  EXPECT_EQ(std::string(l.devices[0]->name), std::string(31, 'N'));
  EXPECT_STREQ(l.devices[0]->legacy_address, "10.0.0.9");  // the next field is intact
}

// Parsed from the hand-made records, so the reserved bytes of the channel are in it. As it stands
// it does not hold together: its area names a parent 3 that is not in the list, and its device
// claims 16 channels. Tests that compare bytes alone can use it like this.
DeviceLists Sample() {
  DeviceLists l;
  ParseDeviceList(Header(0xAA55, 0, 140) + AreaBody().bytes + Header(0xAA55, 2, 204) + DeviceBody().bytes +
                      Header(0xAA55, 4, 340) + ChannelBody().bytes,
                  &l);
  for (int i = 0; i < kVideoWindowCount; ++i) {
    // Window 2 shows channel 33 and the others show none. The captions count from 1, so window 63
    // is "Video64".
    l.windows[i].channel_id = i == 2 ? 33 : -1;
    le::SetText(l.windows[i].caption, i == 2 ? "Gate_Ch01" : "Video" + std::to_string(i + 1));
  }
  return l;
}

TEST(ListDat, SerializeOrderPointerSlotsAndRoundTrip) {
  DeviceLists l = Sample();
  // A list that holds together: a project, a device of one channel.
  l.areas[0]->has_parent = 0;
  // The count must match the one channel record, or the parse at the end of this test would not
  // report a whole list.
  l.devices[0]->channel_count = 1;
  l.TieChannelsToDevices();
  // An invented address that must not be followed; it is there to be nonzero, so that a zero in
  // the file shows the slot was cleared.
  l.devices[0]->session = reinterpret_cast<DeviceSession*>(0x1234);  // set while connected
  l.windows[9].window = 40;  // the index field is rewritten from the position
  const std::string bytes = SerializeDeviceList(l);
  // One channel, one area, one device and 64 windows: 348 + 148 + 212 + 4096 = 4804 bytes. The
  // pointers below count on this.
  ASSERT_EQ(bytes.size(), (8 + 340) + (8 + 140) + (8 + 204) + 64 * (8 + 56));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Channels first, then areas, devices, windows.
  EXPECT_EQ(le::Get16(p + 4), 4);
  EXPECT_EQ(le::Get16(p + 348 + 4), 0);
  EXPECT_EQ(le::Get16(p + 348 + 148 + 4), 2);
  EXPECT_EQ(le::Get16(p + 348 + 148 + 212 + 4), 8);
  // Run-time slots of the channel are zero; its reserved bytes are kept.
  const unsigned char* ch = p + 8;
  // ChannelBody filled these five slots, and the channel is tied to its device by now, yet nothing
  // of either may reach the file.
  for (std::size_t off : {8u, 12u, 16u, 152u, 328u}) EXPECT_EQ(le::Get32(ch + off), 0u) << off;
  EXPECT_EQ(ch[151], 0x5A);
  EXPECT_EQ(ch[325], 0xA1);
  EXPECT_EQ(ch[327], 0xA3);
  // The device's session slot and reserved bytes are zero.
  const unsigned char* dev = p + 348 + 148 + 8;
  EXPECT_EQ(le::Get32(dev + 12), 0u);
  EXPECT_EQ(le::Get32(dev + 196), 0u);
  EXPECT_EQ(dev[201] | dev[202] | dev[203], 0);
  // Window record 9 carries index 9.
  const unsigned char* w9 = p + 348 + 148 + 212 + 9 * 64 + 8;
  EXPECT_EQ(le::GetS32(w9), 9);

  DeviceLists back;
  EXPECT_TRUE(ParseDeviceList(bytes, &back));
  // Saving what was read back must give the same bytes, so a list does not drift from one save to
  // the next.
  EXPECT_EQ(SerializeDeviceList(back), bytes);
  EXPECT_EQ(back.windows[2].channel_id, 33);
  EXPECT_STREQ(back.windows[63].caption, "Video64");
}

// The two text fields have 10 bytes each, from 176 and from 186, which leaves 9 for the text. The
// user name is cut after its ninth byte. The ninth byte of the password would be half of a
// two-byte character, so the cut falls back to 8 bytes and the stored text stays valid UTF-8.
TEST(ListDat, CredentialsWholeInMemoryCutWhenStored) {
  _devInfo d;
  d.user = "operator-long";
  d.password = "p\xC3\xA4sswxy\xC3\xB6";  // UTF-8; byte 9 is the first of a two-byte character
  // Left without initial values, so the zeros checked at 185 and 195, the last bytes of the two
  // fields, have to be written by EncodeDevice.
  unsigned char bytes[kDeviceRecordSize];
  EncodeDevice(d, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 176)), "operator-");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 186)), "p\xC3\xA4sswxy");
  EXPECT_EQ(bytes[185], 0);
  EXPECT_EQ(bytes[195], 0);
  _devInfo back;
  DecodeDevice(bytes, &back);
  EXPECT_EQ(back.user, "operator-");
  EXPECT_EQ(back.password, "p\xC3\xA4sswxy");
  // The in-memory entry keeps what was typed.
  EXPECT_EQ(d.user, "operator-long");
}

TEST(ListDat, LoadMissingFileKeepsListsAndCounters) {
  DeviceLists l;
  // A value set beforehand, so that a load which resets the counters before it finds the file
  // missing would be noticed.
  l.counters.device = 5;
  EXPECT_FALSE(LoadDeviceList(palomer::test::ScratchDir("list_missing") + "/list.dat", &l));
  EXPECT_EQ(l.counters.device, 5);
  EXPECT_TRUE(l.devices.empty());
}

TEST(ListDat, SaveIsUserOnlyAndReplacesAtomically) {
  const std::string dir = palomer::test::ScratchDir("list_save");
  const std::string path = dir + "/list.dat";
  std::ofstream(path) << "old";
  // The old file is readable by others, so the check below shows that a save does not carry its
  // mode over to the new one.
  chmod(path.c_str(), 0644);
  DeviceLists l = Sample();
  std::string error;
  ASSERT_TRUE(SaveDeviceList(path, l, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds device passwords
  std::ifstream saved(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), SerializeDeviceList(l));
  // The temporary file must be gone after a successful save.
  EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);

  // A save that cannot complete leaves the previous file.
  const std::string before = SerializeDeviceList(l);
  DeviceLists other;
  // A directory under the temporary name cannot be opened for writing, so the save fails before it
  // could touch the list. This works for root too, where taking away permissions would not.
  mkdir((path + ".tmp").c_str(), 0700);  // the temporary file cannot be made
  EXPECT_FALSE(SaveDeviceList(path, other, &error));
  EXPECT_FALSE(error.empty());
  const auto now = palomer::test::ReadFileBytes(path);
  EXPECT_EQ(std::string(now.begin(), now.end()), before);
  rmdir((path + ".tmp").c_str());
}

// A child process saves the two lists in turn and is killed at a varying moment. Whatever it was
// doing then, the path must hold the complete bytes of one list. Both files have the same size,
// 3000 * 212 + 4096 = 640096 bytes, so the contents are compared and not the length.
TEST(ListDat, CrashDuringSaveLeavesOldOrNewFileWhole) {
  const std::string path = palomer::test::ScratchDir("list_crash") + "/list.dat";
  // Two lists large enough that a save takes a while.
  DeviceLists a, b;
  for (int i = 0; i < 3000; ++i) {
    auto d = std::make_unique<_devInfo>();
    d->id = i;
    le::SetText(d->name, "A" + std::to_string(i));
    a.devices.push_back(std::move(d));
    auto e = std::make_unique<_devInfo>();
    e->id = i;
    le::SetText(e->name, "B" + std::to_string(i));
    b.devices.push_back(std::move(e));
  }
  const std::string bytes_a = SerializeDeviceList(a), bytes_b = SerializeDeviceList(b);
  // Puts a whole file in place first, so a child killed before its first save ends still leaves
  // something to compare.
  ASSERT_TRUE(SaveDeviceList(path, a));
  std::mt19937 rng(17);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Runs until it is killed and never returns, so the child cannot go on into the rest of the
      // test program.
      for (int k = 0;; ++k) SaveDeviceList(path, k % 2 ? a : b);
    }
    // Waits from 2 to just under 22 milliseconds. The generator has a fixed seed, so the waits are
    // the same in each run, though where they hit the save is not.
    usleep(2000 + rng() % 20000);
    // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up.
    kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child's end makes sure that nothing is still writing when the file is read,
    // and leaves no zombie behind.
    waitpid(child, &status, 0);
    const auto now = palomer::test::ReadFileBytes(path);
    const std::string text(now.begin(), now.end());
    EXPECT_TRUE(text == bytes_a || text == bytes_b) << "round " << round << ": " << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace palomer
