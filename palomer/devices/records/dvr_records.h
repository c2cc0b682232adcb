// The records of a DVR's configuration calls that the program reads or
// writes, each a typed record with its table (see record_codec.h). Integers
// are little-endian; texts are in the device's code page, taken whole up to
// their limit (TextCode::kWhole). What a table leaves out goes back as read.
#pragma once

#include <array>
#include <cstdint>

#include "devices/records/record_codec.h"

namespace palomer::devices::records::dvr {

inline constexpr int kMaxChannels = 16;

// ---- device

// The device's capabilities: channel count, alarm inputs, dynamic-DNS
// entries.
struct DevCaps : Record<128> {
  std::int32_t channels = 0;
  std::int32_t alarm_inputs = 0;
  std::int32_t ddns_entries = 0;
};

// The device information: its name (also the network interface's name),
// decimal model number, software version, release date and identifier.
struct DeviceInfo : Record<472> {
  TextField<64> name;
  TextField<32> model_number;
  TextField<24> software;
  TextField<24> release_date;
  TextField<32> device_id;
};

// Menu language and video standard (0 PAL; or the mains frequency).
struct SystemAttr : Record<56> {
  std::int32_t language = 0;
  std::int32_t standard = 0;
};

// The daylight-saving rule: on/off, its mode (1 custom) and the start and
// end month, week and hour.
struct DaylightAttr : Record<48> {
  std::uint8_t on = 0;
  std::uint8_t mode = 0;
  std::uint8_t start_month = 0;
  std::uint8_t start_week = 0;
  std::uint8_t start_hour = 0;
  std::uint8_t end_month = 0;
  std::uint8_t end_week = 0;
  std::uint8_t end_hour = 0;
};

// The disks: state of each (1 not formatted, 2 normal, 3 bad), total and
// free bytes.
struct HddInfo : Record<712> {
  std::array<std::int32_t, 4> state{};
  std::array<std::uint64_t, 4> total{};
  std::array<std::uint64_t, 4> free{};
};

// ---- alarms

// The alarm inputs: each input's mode, the buzzer on video loss per channel,
// on the disk alarm and at a disk-space threshold.
struct AlarmInAttr : Record<88> {
  std::array<std::uint8_t, kMaxChannels> input_mode{};
  std::array<std::uint8_t, kMaxChannels> video_loss_buzzer{};
  std::uint8_t disk_buzzer = 0;
  std::uint8_t disk_space_buzzer = 0;
};

// The alarm outputs: the alarm timings in seconds, the output on the disk
// alarm, at a disk-space threshold and on video loss per channel, and what
// each alarm input sets off (one byte per input in each link table).
struct AlarmOutAttr : Record<192> {
  std::int32_t buzzer_delay = 0;
  std::int32_t output_time = 0;
  std::int32_t record_delay = 0;
  std::int32_t pre_record = 0;
  std::int32_t disk_output = 0;
  std::int32_t disk_space_output = 0;
  std::array<std::uint8_t, kMaxChannels> video_loss_output{};
  std::array<std::uint8_t, kMaxChannels> link_output{};
  std::array<std::uint8_t, kMaxChannels> link_record{};
  std::array<std::uint8_t, kMaxChannels> link_buzzer{};
  std::array<std::uint8_t, kMaxChannels> link_pre_record{};
  std::array<std::uint8_t, kMaxChannels> link_email{};
  std::array<std::uint8_t, kMaxChannels> link_esms{};
};

// Motion detection of one channel: on/off, sensitivity, what it sets off and
// the area (one bit per cell).
struct MotionAttr : Record<112> {
  std::int32_t channel = 0;
  std::int32_t on = 0;
  std::int32_t sensitivity = 0;
  std::int32_t link_output = 0;
  std::int32_t link_record = 0;
  std::int32_t link_buzzer = 0;
  std::int32_t link_pre_record = 0;
  std::int32_t link_email = 0;
  std::int32_t link_esms = 0;
  std::array<std::uint8_t, 32> area{};
};

// ---- video, recording, PTZ

// The encoding of one channel's stream (record or network).
struct VideoAttr : Record<72> {
  std::int32_t channel = 0;
  std::int32_t frame_rate = 0;
  std::int32_t rate_control = 0;
  std::int32_t bit_rate = 0;
  std::int32_t resolution = 0;
};

// How one channel records: enable, mode (0 by schedule), file length in
// minutes, taping switch.
struct RecordAttr : Record<56> {
  std::int32_t channel = 0;
  std::int32_t enable = 0;
  std::int32_t mode = 0;
  std::int32_t minutes = 0;
  std::int32_t taping = 0;
};

// One channel's week schedule: 7 days of 24 hour values, Monday first, each
// day from 01:00.
struct RecordSchedule : Record<208> {
  std::int32_t channel = 0;
  std::int32_t flag = 0;
  std::array<std::uint8_t, 7 * 24> week{};
};

// The PTZ decoder of one channel: protocol, serial line (list indexes as the
// device reads them) and decoder address.
struct PtzAttr : Record<48> {
  std::int32_t channel = 0;
  std::int32_t protocol = 0;
  std::uint8_t baud = 0;
  std::uint8_t data_bits = 0;
  std::uint8_t stop_bits = 0;
  std::uint8_t parity = 0;
  std::uint8_t address = 0;
};

// ---- network

// One entry of an IP filter list: state (0 free, 1 active, 2 inactive), its
// number and the address, first octet first.
struct IpFilterEntry : Record<40> {
  std::uint8_t state = 0;
  std::uint8_t number = 0;
  std::array<std::uint8_t, 4> address{};
};
inline constexpr int kIpFilterSlots = 6;

// The IP filter: mode (0 off, 1 block, 2 allow), the block and allow lists
// and their counts.
struct IpFilterAttr : Record<520> {
  std::array<IpFilterEntry, kIpFilterSlots> block{};
  std::array<IpFilterEntry, kIpFilterSlots> allow{};
  std::uint8_t mode = 0;
  std::uint8_t block_count = 0;
  std::uint8_t allow_count = 0;
};

// The FTP server the device uploads to.
struct FtpAttr : Record<124> {
  std::uint8_t on = 0;
  std::int32_t port = 0;
  TextField<30> host;
  TextField<24> user;
  TextField<24> password;
};

// Text messages on alarms: on/off, interval, account and three numbers.
struct SmsAttr : Record<160> {
  std::uint8_t on = 0;
  std::uint8_t interval = 0;
  TextField<24> user;
  TextField<24> password;
  std::array<TextField<24>, 3> phones{};
};

// E-mail on alarms.
struct EmailAttr : Record<3376> {
  std::int32_t on = 0;
  TextField<128> server;
  std::uint16_t port = 0;
  std::uint16_t ssl = 0;
  TextField<64> password;
  std::array<TextField<128>, 3> recipients{};
  TextField<128> sender;
  std::int32_t interval = 0;
};

// The DHCP client (on: 1).
struct DhcpClientAttr : Record<104> {
  std::int32_t on = 0;
};

// One network interface's address and mask, first octet first.
struct NetdevAttr : Record<112> {
  std::array<std::uint8_t, 4> ip{};
  std::array<std::uint8_t, 4> mask{};
};

// The DNS servers: the first one's address.
struct DnsList : Record<8> {
  std::array<std::uint8_t, 4> server{};
};

// The default gateway's address.
struct DefaultGateway : Record<72> {
  std::array<std::uint8_t, 4> gateway{};
};

// The access mode (0 DHCP, 1 PPPoE, 2 manual) and the PPPoE account.
struct PppoeAttr : Record<200> {
  std::int32_t mode = 0;
  TextField<32> user;
  TextField<64> password;
};

// One dynamic-DNS account: on/off, host, provider (0 3322, 1 dyndns),
// account.
struct DdnsAttr : Record<336> {
  std::int32_t on = 0;
  TextField<128> host;
  std::int32_t provider = 0;
  TextField<32> user;
  TextField<64> password;
};

// Mobile-client access: state and network type.
struct MobileAttr : Record<48> {
  std::int32_t state = 0;
  std::int32_t net_type = 0;
};

// The mobile-client port.
struct MobileOwspAttr : Record<40> {
  std::uint16_t port = 0;
};

// ---- users

inline constexpr int kUserSlots = 8;

// The account table: eight slots, each a name (empty: a free slot), a
// password (scrambled when the session logged in scrambled), local and
// remote rights masks; and the password switch.
struct UserList : Record<240> {
  std::array<TextField<9>, kUserSlots> names{};
  std::array<TextField<7>, kUserSlots> passwords{};
  std::array<std::uint32_t, kUserSlots> local_rights{};
  std::array<std::uint32_t, kUserSlots> remote_rights{};
  std::uint8_t password_switch = 0;
};

// The channels one user may watch (1: may).
struct ChannelRights : Record<16> {
  std::array<std::uint8_t, kMaxChannels> channel{};
};

// The live-view rights: the users' names, the switch and each slot's
// channels.
struct PreviewRights : Record<240> {
  std::array<TextField<9>, kUserSlots> names{};
  std::uint8_t on = 0;
  std::array<ChannelRights, kUserSlots> slot_channels{};
};

// A user to add: name and password.
struct AddUser : Record<728> {
  TextField<9> name;
  TextField<7> password;
};

// Users to delete: the table as read and the slots (bit s: slot s).
struct DelUser : Record<248> {
  UserList table;
  std::uint32_t slot_mask = 0;
};

}  // namespace palomer::devices::records::dvr

namespace palomer::devices::records {

template <>
struct Layout<dvr::DevCaps> {
  static constexpr auto kFields = Table<dvr::DevCaps>(
      Int<&dvr::DevCaps::channels>("channels", 0, 4), Int<&dvr::DevCaps::alarm_inputs>("alarm_inputs", 20, 4),
      Int<&dvr::DevCaps::ddns_entries>("ddns_entries", 48, 4));
};

template <>
struct Layout<dvr::DeviceInfo> {
  static constexpr auto kFields = Table<dvr::DeviceInfo>(
      Text<&dvr::DeviceInfo::name>("name", 0, 64, TextCode::kWhole, 64),
      Text<&dvr::DeviceInfo::model_number>("model_number", 96, 32, TextCode::kWhole, 32),
      Text<&dvr::DeviceInfo::software>("software", 168, 24, TextCode::kWhole, 24),
      Text<&dvr::DeviceInfo::release_date>("release_date", 192, 24, TextCode::kWhole, 24),
      Text<&dvr::DeviceInfo::device_id>("device_id", 440, 32, TextCode::kWhole, 32));
};

template <>
struct Layout<dvr::SystemAttr> {
  static constexpr auto kFields =
      Table<dvr::SystemAttr>(Int<&dvr::SystemAttr::language>("language", 0, 4).In(0, 7),
                             Int<&dvr::SystemAttr::standard>("standard", 4, 4).In(0, 1));
};

template <>
struct Layout<dvr::DaylightAttr> {
  static constexpr auto kFields = Table<dvr::DaylightAttr>(
      Int<&dvr::DaylightAttr::on>("on", 0, 1).In(0, 1), Int<&dvr::DaylightAttr::mode>("mode", 1, 1),
      Int<&dvr::DaylightAttr::start_month>("start_month", 2, 1).In(0, 11),
      Int<&dvr::DaylightAttr::start_week>("start_week", 3, 1).In(0, 4),
      Int<&dvr::DaylightAttr::start_hour>("start_hour", 4, 1).In(0, 23),
      Int<&dvr::DaylightAttr::end_month>("end_month", 5, 1).In(0, 11),
      Int<&dvr::DaylightAttr::end_week>("end_week", 6, 1).In(0, 4),
      Int<&dvr::DaylightAttr::end_hour>("end_hour", 7, 1).In(0, 23));
};

template <>
struct Layout<dvr::HddInfo> {
  static constexpr auto kFields = Table<dvr::HddInfo>(Int<&dvr::HddInfo::state>("state", 520, 4),
                                                      Int<&dvr::HddInfo::total>("total", 552, 8),
                                                      Int<&dvr::HddInfo::free>("free", 616, 8));
};

template <>
struct Layout<dvr::AlarmInAttr> {
  static constexpr auto kFields =
      Table<dvr::AlarmInAttr>(Int<&dvr::AlarmInAttr::input_mode>("input_mode", 0, 1).In(0, 2),
                              Int<&dvr::AlarmInAttr::video_loss_buzzer>("video_loss_buzzer", 16, 1).In(0, 1),
                              Int<&dvr::AlarmInAttr::disk_buzzer>("disk_buzzer", 48, 1).In(0, 1),
                              Int<&dvr::AlarmInAttr::disk_space_buzzer>("disk_space_buzzer", 49, 1).In(0, 7));
};

template <>
struct Layout<dvr::AlarmOutAttr> {
  static constexpr auto kFields = Table<dvr::AlarmOutAttr>(
      Int<&dvr::AlarmOutAttr::buzzer_delay>("buzzer_delay", 4, 4),
      Int<&dvr::AlarmOutAttr::output_time>("output_time", 8, 4),
      Int<&dvr::AlarmOutAttr::record_delay>("record_delay", 12, 4),
      Int<&dvr::AlarmOutAttr::pre_record>("pre_record", 16, 4),
      Int<&dvr::AlarmOutAttr::disk_output>("disk_output", 20, 4).In(0, 1),
      Int<&dvr::AlarmOutAttr::disk_space_output>("disk_space_output", 24, 4).In(0, 7),
      Int<&dvr::AlarmOutAttr::video_loss_output>("video_loss_output", 32, 1).In(0, 1),
      Int<&dvr::AlarmOutAttr::link_output>("link_output", 48, 1).In(0, 1),
      Int<&dvr::AlarmOutAttr::link_record>("link_record", 64, 1).In(0, 1),
      Int<&dvr::AlarmOutAttr::link_buzzer>("link_buzzer", 80, 1).In(0, 1),
      Int<&dvr::AlarmOutAttr::link_pre_record>("link_pre_record", 96, 1).In(0, 1),
      Int<&dvr::AlarmOutAttr::link_email>("link_email", 112, 1).In(0, 1),
      Int<&dvr::AlarmOutAttr::link_esms>("link_esms", 144, 1).In(0, 1));
};

template <>
struct Layout<dvr::MotionAttr> {
  static constexpr auto kFields = Table<dvr::MotionAttr>(
      Int<&dvr::MotionAttr::channel>("channel", 0, 4), Int<&dvr::MotionAttr::on>("on", 4, 4).In(0, 1),
      Int<&dvr::MotionAttr::sensitivity>("sensitivity", 8, 4).In(0, 7),
      Int<&dvr::MotionAttr::link_output>("link_output", 16, 4).In(0, 1),
      Int<&dvr::MotionAttr::link_record>("link_record", 20, 4).In(0, 1),
      Int<&dvr::MotionAttr::link_buzzer>("link_buzzer", 24, 4).In(0, 1),
      Int<&dvr::MotionAttr::link_pre_record>("link_pre_record", 28, 4).In(0, 1),
      Int<&dvr::MotionAttr::link_email>("link_email", 32, 4).In(0, 1),
      Int<&dvr::MotionAttr::link_esms>("link_esms", 40, 4).In(0, 1),
      Int<&dvr::MotionAttr::area>("area", 48, 1));
};

template <>
struct Layout<dvr::VideoAttr> {
  static constexpr auto kFields = Table<dvr::VideoAttr>(
      Int<&dvr::VideoAttr::channel>("channel", 0, 4), Int<&dvr::VideoAttr::frame_rate>("frame_rate", 12, 4),
      Int<&dvr::VideoAttr::rate_control>("rate_control", 16, 4).In(0, 1),
      Int<&dvr::VideoAttr::bit_rate>("bit_rate", 20, 4),
      Int<&dvr::VideoAttr::resolution>("resolution", 24, 4).In(1, 3));
};

template <>
struct Layout<dvr::RecordAttr> {
  static constexpr auto kFields = Table<dvr::RecordAttr>(
      Int<&dvr::RecordAttr::channel>("channel", 0, 4), Int<&dvr::RecordAttr::enable>("enable", 4, 4).In(0, 1),
      Int<&dvr::RecordAttr::mode>("mode", 8, 4).In(0, 1), Int<&dvr::RecordAttr::minutes>("minutes", 12, 4),
      Int<&dvr::RecordAttr::taping>("taping", 16, 4).In(0, 1));
};

template <>
struct Layout<dvr::RecordSchedule> {
  static constexpr auto kFields = Table<dvr::RecordSchedule>(
      Int<&dvr::RecordSchedule::channel>("channel", 0, 4), Int<&dvr::RecordSchedule::flag>("flag", 4, 4),
      Int<&dvr::RecordSchedule::week>("week", 8, 1).In(0, 4));
};

template <>
struct Layout<dvr::PtzAttr> {
  static constexpr auto kFields = Table<dvr::PtzAttr>(
      Int<&dvr::PtzAttr::channel>("channel", 0, 4), Int<&dvr::PtzAttr::protocol>("protocol", 4, 4).In(0, 1),
      Int<&dvr::PtzAttr::baud>("baud", 8, 1).In(0, 3),
      Int<&dvr::PtzAttr::data_bits>("data_bits", 9, 1).In(0, 3),
      Int<&dvr::PtzAttr::stop_bits>("stop_bits", 10, 1).In(0, 1),
      Int<&dvr::PtzAttr::parity>("parity", 11, 1).In(0, 4),
      Int<&dvr::PtzAttr::address>("address", 12, 1).In(1, 255));
};

template <>
struct Layout<dvr::IpFilterEntry> {
  static constexpr auto kFields = Table<dvr::IpFilterEntry>(
      Int<&dvr::IpFilterEntry::state>("state", 0, 1).In(0, 2),
      Int<&dvr::IpFilterEntry::number>("number", 1, 1), Int<&dvr::IpFilterEntry::address>("address", 2, 1));
};

template <>
struct Layout<dvr::IpFilterAttr> {
  static constexpr auto kFields = Table<dvr::IpFilterAttr>(
      Nested<&dvr::IpFilterAttr::block>("block", 0, 40), Nested<&dvr::IpFilterAttr::allow>("allow", 240, 40),
      Int<&dvr::IpFilterAttr::mode>("mode", 480, 1).In(0, 2),
      Int<&dvr::IpFilterAttr::block_count>("block_count", 481, 1).In(0, dvr::kIpFilterSlots),
      Int<&dvr::IpFilterAttr::allow_count>("allow_count", 482, 1).In(0, dvr::kIpFilterSlots));
};

template <>
struct Layout<dvr::FtpAttr> {
  static constexpr auto kFields = Table<dvr::FtpAttr>(
      Int<&dvr::FtpAttr::on>("on", 0, 1).In(0, 1), Int<&dvr::FtpAttr::port>("port", 4, 4).In(0, 65535),
      Text<&dvr::FtpAttr::host>("host", 8, 30, TextCode::kWhole, 30),
      Text<&dvr::FtpAttr::user>("user", 43, 24, TextCode::kWhole, 24),
      Text<&dvr::FtpAttr::password>("password", 67, 24, TextCode::kWhole, 24));
};

template <>
struct Layout<dvr::SmsAttr> {
  static constexpr auto kFields = Table<dvr::SmsAttr>(
      Int<&dvr::SmsAttr::on>("on", 0, 1).In(0, 1), Int<&dvr::SmsAttr::interval>("interval", 1, 1).In(0, 4),
      Text<&dvr::SmsAttr::user>("user", 8, 24, TextCode::kWhole, 24),
      Text<&dvr::SmsAttr::password>("password", 32, 24, TextCode::kWhole, 24),
      Text<&dvr::SmsAttr::phones>("phones", 56, 24, TextCode::kWhole, 24));
};

template <>
struct Layout<dvr::EmailAttr> {
  static constexpr auto kFields = Table<dvr::EmailAttr>(
      Int<&dvr::EmailAttr::on>("on", 4, 4).In(0, 1),
      Text<&dvr::EmailAttr::server>("server", 16, 128, TextCode::kWhole, 35),
      Int<&dvr::EmailAttr::port>("port", 208, 2).In(0, 65535),
      Int<&dvr::EmailAttr::ssl>("ssl", 210, 2).In(0, 1),
      Text<&dvr::EmailAttr::password>("password", 248, 64, TextCode::kWhole, 63),
      Text<&dvr::EmailAttr::recipients>("recipients", 472, 128, TextCode::kWhole, 63).Every(192),
      Text<&dvr::EmailAttr::sender>("sender", 2776, 128, TextCode::kWhole, 127),
      Int<&dvr::EmailAttr::interval>("interval", 3340, 4));
};

template <>
struct Layout<dvr::DhcpClientAttr> {
  static constexpr auto kFields =
      Table<dvr::DhcpClientAttr>(Int<&dvr::DhcpClientAttr::on>("on", 64, 4).In(0, 1));
};

template <>
struct Layout<dvr::NetdevAttr> {
  static constexpr auto kFields = Table<dvr::NetdevAttr>(Int<&dvr::NetdevAttr::ip>("ip", 64, 1),
                                                         Int<&dvr::NetdevAttr::mask>("mask", 68, 1));
};

template <>
struct Layout<dvr::DnsList> {
  static constexpr auto kFields = Table<dvr::DnsList>(Int<&dvr::DnsList::server>("server", 0, 1));
};

template <>
struct Layout<dvr::DefaultGateway> {
  static constexpr auto kFields =
      Table<dvr::DefaultGateway>(Int<&dvr::DefaultGateway::gateway>("gateway", 64, 1));
};

template <>
struct Layout<dvr::PppoeAttr> {
  static constexpr auto kFields =
      Table<dvr::PppoeAttr>(Int<&dvr::PppoeAttr::mode>("mode", 0, 4).In(0, 2),
                            Text<&dvr::PppoeAttr::user>("user", 72, 32, TextCode::kWhole, 31),
                            Text<&dvr::PppoeAttr::password>("password", 104, 64, TextCode::kWhole, 63));
};

template <>
struct Layout<dvr::DdnsAttr> {
  static constexpr auto kFields =
      Table<dvr::DdnsAttr>(Int<&dvr::DdnsAttr::on>("on", 4, 4).In(0, 1),
                           Text<&dvr::DdnsAttr::host>("host", 72, 128, TextCode::kWhole, 127),
                           Int<&dvr::DdnsAttr::provider>("provider", 200, 4).In(0, 1),
                           Text<&dvr::DdnsAttr::user>("user", 208, 32, TextCode::kWhole, 31),
                           Text<&dvr::DdnsAttr::password>("password", 240, 64, TextCode::kWhole, 63));
};

template <>
struct Layout<dvr::MobileAttr> {
  static constexpr auto kFields = Table<dvr::MobileAttr>(Int<&dvr::MobileAttr::state>("state", 0, 4).In(0, 1),
                                                         Int<&dvr::MobileAttr::net_type>("net_type", 4, 4));
};

template <>
struct Layout<dvr::MobileOwspAttr> {
  static constexpr auto kFields = Table<dvr::MobileOwspAttr>(Int<&dvr::MobileOwspAttr::port>("port", 0, 2));
};

template <>
struct Layout<dvr::UserList> {
  static constexpr auto kFields =
      Table<dvr::UserList>(Text<&dvr::UserList::names>("names", 0, 9, TextCode::kWhole, 8),
                           Text<&dvr::UserList::passwords>("passwords", 72, 7, TextCode::kWhole, 6),
                           Int<&dvr::UserList::local_rights>("local_rights", 128, 4),
                           Int<&dvr::UserList::remote_rights>("remote_rights", 160, 4),
                           Int<&dvr::UserList::password_switch>("password_switch", 205, 1).In(0, 1));
};

template <>
struct Layout<dvr::ChannelRights> {
  static constexpr auto kFields =
      Table<dvr::ChannelRights>(Int<&dvr::ChannelRights::channel>("channel", 0, 1).In(0, 1));
};

template <>
struct Layout<dvr::PreviewRights> {
  static constexpr auto kFields =
      Table<dvr::PreviewRights>(Text<&dvr::PreviewRights::names>("names", 0, 9, TextCode::kWhole, 8),
                                Int<&dvr::PreviewRights::on>("on", 72, 1).In(0, 1),
                                Nested<&dvr::PreviewRights::slot_channels>("slot_channels", 80, 16));
};

template <>
struct Layout<dvr::AddUser> {
  static constexpr auto kFields =
      Table<dvr::AddUser>(Text<&dvr::AddUser::name>("name", 1, 9, TextCode::kWhole, 8),
                          Text<&dvr::AddUser::password>("password", 10, 7, TextCode::kWhole, 6));
};

template <>
struct Layout<dvr::DelUser> {
  static constexpr auto kFields = Table<dvr::DelUser>(Nested<&dvr::DelUser::table>("table", 0, 240),
                                                      Int<&dvr::DelUser::slot_mask>("slot_mask", 240, 4));
};

}  // namespace palomer::devices::records
