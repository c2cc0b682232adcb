// What the add-device dialog keeps of the LAN search and the multicast
// replies.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/device_manager/search_results.h"
#include "ini/ini_profile.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

// Builds a 36-byte record that is zero except for the IPv4 address at bytes 17 to 20 and the MAC
// at bytes 30 to 35. The MAC ends on the last byte, so a record of 35 bytes cannot hold it.
std::array<unsigned char, 36> Record(unsigned char last_octet, unsigned char mac_last) {
  std::array<unsigned char, 36> r{};
  const unsigned char address[4] = {10, 99, 0, last_octet};
  std::memcpy(r.data() + 17, address, 4);
  const unsigned char mac[6] = {0x02, 0x00, 0x5E, 0x3A, 0xBC, mac_last};
  std::memcpy(r.data() + 30, mac, 6);
  return r;
}

TEST(LanSearchStore, RecordsBecomeAddressAndMacTexts) {
  LanSearchStore store;
  const auto r = Record(2, 0x0F);
  EXPECT_EQ(store.Add(r.data(), 35), -1);
  EXPECT_EQ(store.Add(r.data(), 36), 0);
  ASSERT_EQ(store.Results().size(), 1u);
  EXPECT_EQ(store.Results()[0].address, "10.99.0.2");
  EXPECT_EQ(store.Results()[0].mac, "02:00:5E:3A:BC:0F");
}

// Forgetting the remembered records leaves the results in place, and a device already listed there
// must still not get a second row when it answers again after the refresh.
TEST(LanSearchStore, EachDeviceIsListedOnce) {
  LanSearchStore store;
  const auto a = Record(2, 1);
  store.Add(a.data(), 36);
  store.Add(a.data(), 36);  // answers twice (and the search repeats its last record)
  store.ForgetRemembered();  // a refresh
  store.Add(a.data(), 36);
  const auto b = Record(3, 2);
  store.Add(b.data(), 36);
  ASSERT_EQ(store.Results().size(), 2u);
  EXPECT_EQ(store.Results()[1].address, "10.99.0.3");
}

TEST(LanSearchStore, EmptyRecordsAndAFullTableAddNothing) {
  LanSearchStore store;
  const std::array<unsigned char, 36> zeros{};
  store.Add(zeros.data(), 36);  // the closing record when nobody answered
  EXPECT_TRUE(store.Results().empty());
  for (int i = 0; i < 300; ++i) {
    // The last octet runs from 1 to 250 and then repeats: i = 250 gives 1 again, with another MAC.
    auto r = Record(static_cast<unsigned char>(i % 250 + 1), static_cast<unsigned char>(i));
    // The last MAC byte wraps at 256, so byte 34 takes the high part of i. Records 0 and 256 then
    // end in 00:00 and 01:00, and no MAC comes twice among the 300.
    r[30 + 4] = static_cast<unsigned char>(i >> 8);
    store.Add(r.data(), 36);
  }
  EXPECT_EQ(store.Results().size(), LanSearchStore::kCapacity);
}

TEST(RememberedIds, RepeatsAreRecognisedUntilCleared) {
  RememberedIds ids;
  EXPECT_TRUE(ids.Remember("A"));
  EXPECT_FALSE(ids.Remember("A"));
  EXPECT_TRUE(ids.Remember("B"));
  ids.Clear();
  EXPECT_TRUE(ids.Remember("A"));
}

// The model must match as a whole: "JW_NVR" gets 8200 whatever port it reported, while "JW_NVR2"
// keeps its own.
TEST(SearchRows, PortOfTheRow) {
  EXPECT_EQ(SearchRowPort("JW_NVR", "80"), "8200");
  EXPECT_EQ(SearchRowPort("JW_NVR2", "80"), "80");
  EXPECT_EQ(SearchRowPort("", "8080"), "8080");
}

TEST(SearchRows, DefaultCredentialsAreASetting) {
  const std::string profile = test::ScratchDir("search_defaults") + "/palomer.ini";
  SearchRowDefaults d = LoadSearchRowDefaults(profile);  // no file: the factory account
  EXPECT_EQ(d.user, "Admin");
  EXPECT_EQ(d.password, "240517");
  // One key alone is written, which shows that the user name falls back by itself while the
  // password comes from the file.
  ASSERT_TRUE(platform::ini::WritePrivateProfileString("DeviceSearch", "DefaultPassword", "777", profile));
  d = LoadSearchRowDefaults(profile);
  EXPECT_EQ(d.user, "Admin");
  EXPECT_EQ(d.password, "777");
}

}  // namespace
}  // namespace palomer
