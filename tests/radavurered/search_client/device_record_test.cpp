// The device record made from a reply's description and camera-count text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devs/client/dev_search_record.h"

namespace devs {
namespace {

// Fills a record that starts as garbage, so a field FillDeviceRecord leaves untouched shows up
// instead of passing for an empty one. Without cams there is no camera-count text.
DevSearchDeviceRecord Fill(const std::string& description, std::optional<std::string> cams = std::nullopt) {
  DevSearchDeviceRecord r;
  std::memset(&r, 0x5A, sizeof r);  // every byte must be rewritten
  FillDeviceRecord(description, cams, &r);
  return r;
}

TEST(DeviceRecord, TwoLinesGiveTwoFieldsAndTheRestEmpty) {
  const auto r = Fill("IP=192.168.1.10\r\nDevice-Name=Gate");
  EXPECT_STREQ(r.ip, "192.168.1.10");
  EXPECT_STREQ(r.device_name, "Gate");
  for (const char* empty : {r.mask, r.mac, r.gateway, r.device_id, r.model, r.software_version, r.http_port})
    EXPECT_STREQ(empty, "");
  EXPECT_EQ(r.camera_count, 0);
  // The OR is zero just when the four reserved values are.
  EXPECT_EQ(r.reserved[0] | r.reserved[1] | r.reserved[2] | r.reserved[3], 0);
}

TEST(DeviceRecord, EveryKeyGoesToItsField) {
  const auto r = Fill(
      "IP=10.0.0.2\r\nMASK=255.255.255.0\r\nMAC=00:11:22:33:44:55\r\nGateway=10.0.0.1\r\n"
      "Device-ID=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef\r\nDevice-Model=JW_NVR\r\nSoftware-Version=V2.1\r\n"
      "Device-Name=Hall\r\nHttp-Port=8080\r\n",
      "cam-count=16");
  EXPECT_STREQ(r.ip, "10.0.0.2");
  EXPECT_STREQ(r.mask, "255.255.255.0");
  EXPECT_STREQ(r.mac, "00:11:22:33:44:55");
  EXPECT_STREQ(r.gateway, "10.0.0.1");
  EXPECT_STREQ(r.device_id, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef");
  EXPECT_STREQ(r.model, "JW_NVR");
  EXPECT_STREQ(r.software_version, "V2.1");
  EXPECT_STREQ(r.device_name, "Hall");
  EXPECT_STREQ(r.http_port, "8080");
  EXPECT_EQ(r.camera_count, 16);
}

TEST(DeviceRecord, KeysAreExactAndLinesWithoutEqualsArePassedOver) {
  // "ip" differs in case and "IP " has a blank, so neither sets the address. The line is split at
  // its first '=', which leaves "a=b" whole as the name.
  const auto r = Fill("ip=10.0.0.1\r\nIP =10.0.0.2\r\n\r\nnoequals\r\nDevice-Name=a=b\r\nMASK=1\r\nMASK=2");
  EXPECT_STREQ(r.ip, "");
  EXPECT_STREQ(r.device_name, "a=b");
  EXPECT_STREQ(r.mask, "2");  // a repeated key overwrites
}

TEST(DeviceRecord, LongValuesAreCutToTheirFields) {
  // Each value is longer than its field. The strings built below also need a terminating NUL right
  // after the 40, 16, 15 or 17 characters kept.
  const auto r = Fill("Device-Name=" + std::string(45, 'n') + "\r\nHttp-Port=" + std::string(20, '9') +
                      "\r\nIP=" + std::string(30, '1') + "\r\nMAC=" + std::string(30, 'f'));
  EXPECT_EQ(std::string(r.device_name), std::string(40, 'n'));
  EXPECT_EQ(std::string(r.http_port), std::string(16, '9'));
  EXPECT_EQ(std::string(r.ip), std::string(15, '1'));
  EXPECT_EQ(std::string(r.mac), std::string(17, 'f'));
}

TEST(DeviceRecord, UnicodeNamesAreNotCutInsideACharacter) {
  // These 42 bytes exceed the 40 the field keeps. A plain cut at 40 would leave the lone byte E5,
  // so the whole character is dropped and 39 remain.
  std::string name = std::string(39, 'x') + "\xE5\xA4\xA7";  // 39 letters and one three-byte character
  const auto r = Fill("Device-Name=" + name);
  EXPECT_EQ(std::string(r.device_name), std::string(39, 'x'));
}

TEST(DeviceRecord, CameraCountTable) {
  // Counts from 1 to 128 are taken; 129, negative and overflowing numbers give 0. The key may
  // stand inside other text, a blank may precede the number, and a NUL after the digits ends it.
  // The length 13 keeps that NUL in the string.
  const struct {
    std::optional<std::string> text;
    int expected;
  } cases[] = {
      {std::nullopt, 0},        {"cam-count=128", 128}, {"cam-count=129", 0},       {"cam-count=-1", 0},
      {"cam-count=0", 0},       {"x cam-count= 7 y", 7}, {"count=5", 0},           {"cam-count=", 0},
      {"cam-count=99999999999999999999", 0},             {std::string("cam-count=4\0x", 13), 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadCameraCount(c.text), c.expected) << (c.text ? *c.text : "(none)");
  }
}

TEST(DeviceRecord, DescriptionLines) {
  EXPECT_FALSE(HasDescriptionLine(""));
  EXPECT_FALSE(HasDescriptionLine("\r\n\r\n"));
  // A line needs no '=' to count as one, but line breaks alone do not make a line.
  EXPECT_TRUE(HasDescriptionLine("IP=1"));
  EXPECT_TRUE(HasDescriptionLine("\r\njunk"));
}

}  // namespace
}  // namespace devs
