// The configuration records of cameras and NVRs that the program reads or
// writes, each a typed record with its table (see record_codec.h). A record
// begins with its own size (32-bit); a record of one channel, stream or user
// carries that number next (`number`: a byte or a word). kGet and kSet are
// the camera library's codes of the record's get and set calls. Integers are
// little-endian; texts are in the device's code page, cut at a character
// boundary so that a zero ends them (TextCode::kCut). What a table leaves out
// goes back as read.
#pragma once

#include <array>
#include <cstdint>

#include "devices/records/record_codec.h"

namespace palomer::devices::records::ipc {

inline constexpr int kMaxChannels = 16;

// Commands without a record.
inline constexpr std::uint32_t kReboot = 257u;
inline constexpr std::uint32_t kFactoryDefaults = 259u;
// The result of a call the device refused (or a reply it broke off).
inline constexpr int kRefused = -5;

// The device information.
struct DeviceInfo : Record<372> {
  static constexpr std::uint32_t kGet = 0x10000001u;
  std::uint32_t size = 0;
  TextField<32> serial;
  TextField<32> identifier;
  TextField<32> model;
  TextField<32> name;
  TextField<32> hardware;
  TextField<32> software;
  TextField<68> start_time;
  TextField<36> mac;
  std::int32_t channels = 0;
};

// The clock, time zone and daylight-saving rule.
struct TimeCfg : Record<76> {
  static constexpr std::uint32_t kGet = 0x10000004u, kSet = 264u;
  std::uint32_t size = 0;
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  std::uint8_t zone_set = 0;
  std::int8_t zone = 0;
  std::uint8_t daylight = 0;
  std::uint8_t rule_mode = 0;
  // Start week, start month, end week, end month.
  std::array<std::uint8_t, 4> rule{};
};

// The time server: on (1), address and interval in hours.
struct NtpCfg : Record<148> {
  static constexpr std::uint32_t kGet = 0x10000026u, kSet = 301u;
  std::uint32_t size = 0;
  std::int32_t sync = 0;
  TextField<128> server;
  std::int32_t interval = 0;
};

// Hue, saturation, contrast and brightness of one channel.
struct ColourCfg : Record<32> {
  static constexpr std::uint32_t kGet = 0x10000007u, kSet = 267u;
  std::uint32_t size = 0;
  std::uint32_t number = 0;
  std::array<std::int32_t, 4> values{};
};

// The image: flip and mirror switches ("on" or "off").
struct ImageCfg : Record<200> {
  static constexpr std::uint32_t kGet = 0x10000008u, kSet = 268u;
  std::uint32_t size = 0;
  std::uint8_t number = 0;
  TextField<32> flip;
  TextField<32> mirror;
};

// One channel's picture overlays: time and name shown, the name.
struct VideoCfg : Record<60> {
  static constexpr std::uint32_t kGet = 0x10000009u, kSet = 269u;
  std::uint32_t size = 0;
  std::uint8_t number = 0;
  std::uint8_t time_overlay = 0;
  std::uint8_t name_overlay = 0;
  TextField<48> name;
  std::uint8_t tail = 0;
};

// How one stream of one channel is encoded.
struct StreamCfg : Record<56> {
  static constexpr std::uint32_t kGet = 0x1000000Eu, kSet = 274u;
  enum Kind : std::uint32_t { kMain = 0, kSub = 1, kMobile = 2 };
  std::uint32_t size = 0;
  std::uint32_t number = 0;
  std::uint32_t kind = 0;
  std::uint32_t frame_rate = 0;
  std::uint32_t quality_control = 0;
  std::uint32_t bit_rate = 0;
  std::uint32_t quality = 0;
  std::uint32_t tail = 0;
};

// How one channel records: enable, mode, the week schedule, pack length,
// taping and the write flag.
struct RecordCfg : Record<188> {
  static constexpr std::uint32_t kGet = 0x10000011u, kSet = 278u;
  std::uint32_t size = 0;
  std::uint8_t number = 0;
  std::uint8_t enable = 0;
  std::uint8_t mode = 0;
  std::array<std::uint8_t, 7 * 24> week{};
  std::uint8_t pack = 0;
  std::uint8_t taping = 0;
  std::uint8_t write_flag = 0;
};

// The NVR's disks: state, total and free bytes. No size word.
struct NvrDiskInfo : Record<208> {
  static constexpr std::uint32_t kGet = 0x10000016u;
  std::array<std::uint8_t, 4> state{};
  std::array<std::uint64_t, 4> total{};
  std::array<std::uint64_t, 4> free{};
};

// What an alarm sets off: the alarm output, e-mail (with a picture), and a
// byte the program clears when it writes.
struct AlarmLink : Record<35> {
  std::uint8_t output = 0;
  std::uint8_t picture = 0;
  std::uint8_t email = 0;
  std::uint8_t cleared = 0;
};

// Motion detection of one channel.
struct MotionCfg : Record<244> {
  static constexpr std::uint32_t kGet = 0x10000018u, kSet = 285u;
  std::uint32_t size = 0;
  std::uint8_t number = 0;
  std::uint8_t enable = 0;
  std::uint8_t sensitivity = 0;
  std::array<std::uint8_t, 32> area{};
  std::array<std::uint8_t, 7 * 24> plan{};
  AlarmLink link;
};

// One alarm input.
struct AlarmInCfg : Record<212> {
  static constexpr std::uint32_t kGet = 0x10000019u, kSet = 286u;
  std::uint32_t size = 0;
  std::uint8_t number = 0;
  std::uint8_t type = 0;
  std::array<std::uint8_t, 7 * 24> plan{};
  AlarmLink link;
};

// The alarm timings (list positions).
struct AlarmTimingCfg : Record<16> {
  static constexpr std::uint32_t kGet = 0x10000017u, kSet = 284u;
  std::uint32_t size = 0;
  std::uint8_t buzzer_time = 0;
  std::uint8_t record_time = 0;
  std::uint8_t pre_record = 0;
  std::uint8_t output_time = 0;
  std::uint8_t cleared = 0;
};

// The video cover alarm.
struct ShelterCfg : Record<284> {
  static constexpr std::uint32_t kGet = 0x1000001Au, kSet = 287u;
  std::uint32_t size = 0;
  std::uint8_t number = 0;
  std::uint8_t alarm = 0;
  std::uint8_t sensitivity = 0;
};

// The device alarms: buzzer and alarm output on a disk failure, at low
// space (list positions), on a network error, on video cover and on a
// storage card failure; and the write flag.
struct AlarmCfg : Record<16> {
  static constexpr std::uint32_t kGet = 0x1000001Bu, kSet = 288u;
  std::uint32_t size = 0;
  std::uint8_t disk_buzzer = 0;
  std::uint8_t disk_output = 0;
  std::uint8_t low_space_buzzer = 0;
  std::uint8_t low_space_output = 0;
  std::uint8_t network_buzzer = 0;
  std::uint8_t network_output = 0;
  std::uint8_t cover_buzzer = 0;
  std::uint8_t cover_output = 0;
  std::uint8_t card_buzzer = 0;
  std::uint8_t card_output = 0;
  std::uint8_t write_flag = 0;
};

// One channel's PTZ decoder: serial line, address and protocol name.
struct PtzCfg : Record<608> {
  static constexpr std::uint32_t kGet = 0x1000001Du, kSet = 291u;
  std::uint32_t size = 0;
  std::uint32_t number = 0;
  std::int32_t baud = 0;
  std::int32_t data_bits = 0;
  std::uint32_t stop_bits = 0;
  std::int32_t parity = 0;
  std::int32_t address = 0;
  TextField<32> protocol;
  std::uint32_t tail = 0;
};

// One account: name, password, rights (1: granted) and what a new account
// takes over from the administrator's.
struct UserCfg : Record<164> {
  static constexpr std::uint32_t kGet = 0x1000001Eu, kSet = 293u;
  static constexpr int kAccounts = 8;
  std::uint32_t size = 0;
  std::uint32_t number = 0;
  TextField<32> name;
  TextField<32> password;
  std::array<std::uint8_t, 9> local_rights{};
  std::array<std::uint8_t, 5> remote_rights{};
  std::array<std::uint8_t, 32> ones{};
  std::array<std::uint8_t, 32> admin_text{};
  std::array<std::uint8_t, 3> admin_bytes{};
  std::uint32_t admin_word = 0;
};

// The wired network: addressing mode (2 fixed, 0 DHCP), address, mask,
// gateway and two DNS servers (each octet a word), the camera's and the
// NVR's port and the write flag.
struct NetCfg : Record<188> {
  static constexpr std::uint32_t kGet = 0x10000021u, kSet = 296u;
  static constexpr std::uint32_t kModeFixed = 2, kModeDhcp = 0;
  std::uint32_t size = 0;
  std::uint32_t mode = 0;
  std::array<std::uint32_t, 4> ip{};
  std::array<std::uint32_t, 4> mask{};
  std::array<std::uint32_t, 4> gateway{};
  std::array<std::uint32_t, 4> dns1{};
  std::array<std::uint32_t, 4> dns2{};
  std::uint32_t camera_port = 0;
  std::uint32_t nvr_port = 0;
  std::uint32_t write_flag = 0;
};

// E-mail on alarms.
struct EmailCfg : Record<432> {
  static constexpr std::uint32_t kGet = 0x10000025u, kSet = 300u;
  static constexpr std::uint8_t kAuthOff = 3, kAuthOn = 2;
  std::uint32_t size = 0;
  TextField<32> server;
  TextField<32> user;
  TextField<32> password;
  TextField<32> sender;
  std::array<TextField<32>, 3> recipients{};
  TextField<32> subject;
  TextField<164> message;
  std::uint32_t port = 0;
  std::uint8_t encryption = 0;
  std::uint8_t authentication = 0;
  std::uint8_t write_flag = 0;
};

}  // namespace palomer::devices::records::ipc

namespace palomer::devices::records {

template <>
struct Layout<ipc::DeviceInfo> {
  using R = ipc::DeviceInfo;
  static constexpr auto kFields = Table<R>(
      Int<&R::size>("size", 0, 4), Text<&R::serial>("serial", 72, 32, TextCode::kCut, 31),
      Text<&R::identifier>("identifier", 104, 32, TextCode::kCut, 31),
      Text<&R::model>("model", 136, 32, TextCode::kCut, 31),
      Text<&R::name>("name", 168, 32, TextCode::kCut, 31),
      Text<&R::hardware>("hardware", 200, 32, TextCode::kCut, 31),
      Text<&R::software>("software", 232, 32, TextCode::kCut, 31),
      Text<&R::start_time>("start_time", 264, 68, TextCode::kCut, 67),
      Text<&R::mac>("mac", 332, 36, TextCode::kCut, 35), Int<&R::channels>("channels", 368, 4).In(0, 16));
};

template <>
struct Layout<ipc::TimeCfg> {
  using R = ipc::TimeCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Int<&R::year>("year", 4, 4),
               Int<&R::month>("month", 8, 4).In(1, 12), Int<&R::day>("day", 12, 4).In(1, 31),
               Int<&R::hour>("hour", 16, 4).In(0, 23), Int<&R::minute>("minute", 20, 4).In(0, 59),
               Int<&R::second>("second", 24, 4).In(0, 59), Int<&R::zone_set>("zone_set", 30, 1).In(0, 1),
               Int<&R::zone>("zone", 31, 1), Int<&R::daylight>("daylight", 64, 1),
               Int<&R::rule_mode>("rule_mode", 65, 1), Int<&R::rule>("rule", 66, 1));
};

template <>
struct Layout<ipc::NtpCfg> {
  using R = ipc::NtpCfg;
  static constexpr auto kFields = Table<R>(Int<&R::size>("size", 0, 4), Int<&R::sync>("sync", 4, 4).In(0, 1),
                                           Text<&R::server>("server", 8, 128, TextCode::kCut, 127),
                                           Int<&R::interval>("interval", 140, 4));
};

template <>
struct Layout<ipc::ColourCfg> {
  using R = ipc::ColourCfg;
  static constexpr auto kFields = Table<R>(Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 4),
                                           Int<&R::values>("values", 8, 4).In(0, 100));
};

template <>
struct Layout<ipc::ImageCfg> {
  using R = ipc::ImageCfg;
  static constexpr auto kFields = Table<R>(Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 1),
                                           Text<&R::flip>("flip", 69, 32, TextCode::kCut, 31),
                                           Text<&R::mirror>("mirror", 101, 32, TextCode::kCut, 31));
};

template <>
struct Layout<ipc::VideoCfg> {
  using R = ipc::VideoCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 1),
               Int<&R::time_overlay>("time_overlay", 5, 1), Int<&R::name_overlay>("name_overlay", 7, 1),
               Text<&R::name>("name", 9, 48, TextCode::kCut, 48), Int<&R::tail>("tail", 57, 1));
};

template <>
struct Layout<ipc::StreamCfg> {
  using R = ipc::StreamCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 4),
               Int<&R::kind>("kind", 8, 4).In(0, 2), Int<&R::frame_rate>("frame_rate", 24, 4).In(1, 30),
               Int<&R::quality_control>("quality_control", 32, 4).In(0, 1),
               Int<&R::bit_rate>("bit_rate", 40, 4).In(128, 8192),
               Int<&R::quality>("quality", 44, 4).In(1, 5), Int<&R::tail>("tail", 52, 4));
};

template <>
struct Layout<ipc::RecordCfg> {
  using R = ipc::RecordCfg;
  static constexpr auto kFields = Table<R>(
      Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 1), Int<&R::enable>("enable", 5, 1),
      Int<&R::mode>("mode", 6, 1), Int<&R::week>("week", 7, 1).In(0, 2), Int<&R::pack>("pack", 183, 1),
      Int<&R::taping>("taping", 184, 1), Int<&R::write_flag>("write_flag", 185, 1));
};

template <>
struct Layout<ipc::NvrDiskInfo> {
  using R = ipc::NvrDiskInfo;
  static constexpr auto kFields =
      Table<R>(Int<&R::state>("state", 0, 1), Int<&R::total>("total", 12, 8), Int<&R::free>("free", 76, 8));
};

template <>
struct Layout<ipc::AlarmLink> {
  using R = ipc::AlarmLink;
  static constexpr auto kFields =
      Table<R>(Int<&R::output>("output", 9, 1).In(0, 1), Int<&R::picture>("picture", 27, 1).In(0, 1),
               Int<&R::email>("email", 29, 1).In(0, 1), Int<&R::cleared>("cleared", 34, 1));
};

template <>
struct Layout<ipc::MotionCfg> {
  using R = ipc::MotionCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 1),
               Int<&R::enable>("enable", 5, 1).In(0, 1), Int<&R::sensitivity>("sensitivity", 6, 1).In(0, 3),
               Int<&R::area>("area", 7, 1), Int<&R::plan>("plan", 39, 1), Nested<&R::link>("link", 207, 35));
};

template <>
struct Layout<ipc::AlarmInCfg> {
  using R = ipc::AlarmInCfg;
  static constexpr auto kFields = Table<R>(Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 1),
                                           Int<&R::type>("type", 5, 1).In(0, 2), Int<&R::plan>("plan", 6, 1),
                                           Nested<&R::link>("link", 174, 35));
};

template <>
struct Layout<ipc::AlarmTimingCfg> {
  using R = ipc::AlarmTimingCfg;
  static constexpr auto kFields = Table<R>(
      Int<&R::size>("size", 0, 4), Int<&R::buzzer_time>("buzzer_time", 4, 1).In(0, 4),
      Int<&R::record_time>("record_time", 5, 1).In(0, 3), Int<&R::pre_record>("pre_record", 8, 1).In(0, 1),
      Int<&R::output_time>("output_time", 10, 1).In(0, 4), Int<&R::cleared>("cleared", 12, 1));
};

template <>
struct Layout<ipc::ShelterCfg> {
  using R = ipc::ShelterCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 1),
               Int<&R::alarm>("alarm", 8, 1).In(0, 1), Int<&R::sensitivity>("sensitivity", 12, 1).In(0, 3));
};

template <>
struct Layout<ipc::AlarmCfg> {
  using R = ipc::AlarmCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Int<&R::disk_buzzer>("disk_buzzer", 4, 1).In(0, 1),
               Int<&R::disk_output>("disk_output", 5, 1).In(0, 1),
               Int<&R::low_space_buzzer>("low_space_buzzer", 6, 1).In(0, 7),
               Int<&R::low_space_output>("low_space_output", 7, 1).In(0, 7),
               Int<&R::network_buzzer>("network_buzzer", 8, 1).In(0, 1),
               Int<&R::network_output>("network_output", 9, 1).In(0, 1),
               Int<&R::cover_buzzer>("cover_buzzer", 10, 1).In(0, 1),
               Int<&R::cover_output>("cover_output", 11, 1).In(0, 1),
               Int<&R::card_buzzer>("card_buzzer", 12, 1).In(0, 1),
               Int<&R::card_output>("card_output", 13, 1).In(0, 1), Int<&R::write_flag>("write_flag", 15, 1));
};

template <>
struct Layout<ipc::PtzCfg> {
  using R = ipc::PtzCfg;
  static constexpr auto kFields = Table<R>(
      Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 4), Int<&R::baud>("baud", 12, 4),
      Int<&R::data_bits>("data_bits", 16, 4).In(5, 8), Int<&R::stop_bits>("stop_bits", 20, 4).In(1, 2),
      Int<&R::parity>("parity", 24, 4).In(0, 4), Int<&R::address>("address", 56, 4).In(1, 255),
      Text<&R::protocol>("protocol", 60, 32, TextCode::kCut, 31), Int<&R::tail>("tail", 604, 4));
};

template <>
struct Layout<ipc::UserCfg> {
  using R = ipc::UserCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Int<&R::number>("number", 4, 4).In(0, R::kAccounts - 1),
               Text<&R::name>("name", 8, 32, TextCode::kCut, 31),
               Text<&R::password>("password", 40, 32, TextCode::kCut, 31),
               Int<&R::local_rights>("local_rights", 72, 1).In(0, 1),
               Int<&R::remote_rights>("remote_rights", 82, 1).In(0, 1), Int<&R::ones>("ones", 92, 1),
               Int<&R::admin_text>("admin_text", 124, 1), Int<&R::admin_bytes>("admin_bytes", 156, 1),
               Int<&R::admin_word>("admin_word", 160, 4));
};

template <>
struct Layout<ipc::NetCfg> {
  using R = ipc::NetCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Int<&R::mode>("mode", 4, 4), Int<&R::ip>("ip", 8, 4).In(0, 255),
               Int<&R::mask>("mask", 24, 4).In(0, 255), Int<&R::gateway>("gateway", 40, 4).In(0, 255),
               Int<&R::dns1>("dns1", 120, 4).In(0, 255), Int<&R::dns2>("dns2", 136, 4).In(0, 255),
               Int<&R::camera_port>("camera_port", 152, 4).In(80, 32767),
               Int<&R::nvr_port>("nvr_port", 156, 4), Int<&R::write_flag>("write_flag", 184, 4));
};

template <>
struct Layout<ipc::EmailCfg> {
  using R = ipc::EmailCfg;
  static constexpr auto kFields =
      Table<R>(Int<&R::size>("size", 0, 4), Text<&R::server>("server", 4, 32, TextCode::kCut, 31),
               Text<&R::user>("user", 36, 32, TextCode::kCut, 31),
               Text<&R::password>("password", 68, 32, TextCode::kCut, 31),
               Text<&R::sender>("sender", 100, 32, TextCode::kCut, 31),
               Text<&R::recipients>("recipients", 132, 32, TextCode::kCut, 31),
               Text<&R::subject>("subject", 228, 32, TextCode::kCut, 31),
               Text<&R::message>("message", 260, 164, TextCode::kCut, 163),
               Int<&R::port>("port", 424, 4).In(1, 65535), Int<&R::encryption>("encryption", 428, 1).In(0, 1),
               Int<&R::authentication>("authentication", 429, 1), Int<&R::write_flag>("write_flag", 431, 1));
};

}  // namespace palomer::devices::records
