#include "record_store.h"

#include <arpa/inet.h>

#include <cstring>

#include "alarm_seeds.h"
#include "encoding_seeds.h"
#include "recorder_seeds.h"
#include "system_seeds.h"
#include "user_table.h"
#include "network_seeds.h"

namespace dvrsim {
namespace {

void PutText(Bytes& b, std::size_t offset, std::string_view text) {
  std::memcpy(b.data() + offset, text.data(), text.size());
}
void PutInt(Bytes& b, std::size_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); }
void PutU32(Bytes& b, std::size_t offset, uint32_t v) { std::memcpy(b.data() + offset, &v, 4); }

Bytes Records(int count, std::size_t size) { return Bytes(static_cast<std::size_t>(count) * size, 0); }

const std::string kNoKey = "";

}  // namespace

std::string MethodFamily(std::string_view method) {
  // Changing the groups writes the list the group list reads.
  if (method == "QZ_ZOPT_SYS_USERMNG_ModifyGroupInfo") return "QZ_ZOPT_SYS_USERMNG_GetGroupList";
  std::string f(method);
  const auto at = f.find("_Set");
  if (at != std::string::npos) f[at + 1] = 'G';
  return f;
}

MctpRecordStore::MctpRecordStore(MctpSimDevice device) : device_(std::move(device)) { Seed(); }

void MctpRecordStore::Reset() {
  entries_.clear();
  Seed();
}

void MctpRecordStore::Seed() {
  const int ch = device_.channels;

  Bytes info(472, 0);  // name, serial, type, software version, date, application version, identifier
  PutText(info, 0, device_.name);
  PutText(info, 64, "SIM0000000001");
  PutText(info, 96, device_.model_number.substr(0, 31));
  PutText(info, 168, "V3.2.1 build 240101");
  PutText(info, 192, "2024-01-01");
  PutText(info, 216, "1.1.1.3");
  PutText(info, 440, "DVR0200000001");
  Put("QZ_ZOPT_DEV_GetDeviceInfo", kNoKey, {info, 1});

  Bytes caps(128, 0);  // channels, alarm inputs at 20, DDNS entries at 48
  PutInt(caps, 0, ch);
  PutInt(caps, 4, ch);
  PutInt(caps, 20, device_.alarm_inputs);
  PutInt(caps, 24, 1);
  PutInt(caps, 48, 1);
  Put("QZ_ZOPT_DEV_GetDevCaps", kNoKey, {caps, 1});

  // Address filter: block list on, entries in slots 1 (active) and 4
  // (inactive) with the device's own numbering, the allow list empty.
  Bytes bwip(520, 0);
  const uint8_t blocked1[6] = {1, 7, 10, 0, 0, 5};
  const uint8_t blocked4[6] = {2, 9, 172, 16, 3, 40};
  std::memcpy(bwip.data() + 40, blocked1, 6);
  std::memcpy(bwip.data() + 160, blocked4, 6);
  bwip[480] = 1;
  bwip[481] = 2;
  Put("QZ_ZOPT_BWIP_GetAttr", kNoKey, {bwip, 1});

  SeedAlarmRecords(device_, *this);
  SeedRecorderRecords(device_, *this);
  SeedSystemRecords(device_, *this);
  SeedNetworkRecords(device_, *this);

  Bytes netdev(112, 0);  // name, address, mask, hardware address
  PutText(netdev, 0, device_.name);
  PutU32(netdev, 64, inet_addr("127.0.0.1"));
  PutU32(netdev, 68, inet_addr("255.0.0.0"));
  const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
  std::memcpy(netdev.data() + 72, mac, 6);
  Put("QZ_ZOPT_NET_Network_GetNetdevAttr", device_.name, {netdev, 1});

  Bytes names(64, 0);
  PutText(names, 0, device_.name);
  Put("QZ_ZOPT_NET_Network_GetNetdevName", "0", {names, 1});

  Bytes gateway(72, 0);
  PutText(gateway, 0, device_.name);
  PutU32(gateway, 64, inet_addr("127.0.0.1"));
  Put("QZ_ZOPT_NET_Network_GetDefaultGateway", kNoKey, {gateway, 1});

  Bytes dns(8, 0);
  PutU32(dns, 0, inet_addr("127.0.0.53"));
  Put("QZ_ZOPT_NET_Network_GetDNSList", kNoKey, {dns, 1});

  SeedEncodingRecords(device_, *this);

  // Four disk bays: states at 520, total sizes at 552, free sizes at 616.
  // Bay 1 normal, bay 2 not formatted, bay 3 empty, bay 4 bad.
  Bytes hdd(712, 0);
  const int32_t states[4] = {2, 1, 0, 3};
  const uint64_t totals[4] = {500107862016ull, 1000204886016ull, 0, 250059350016ull};
  const uint64_t frees[4] = {1999999999ull, 0, 0, 0};
  for (std::size_t n = 0; n < 4; ++n) {
    PutInt(hdd, 520 + 4 * n, states[n]);
    std::memcpy(hdd.data() + 552 + 8 * n, &totals[n], 8);
    std::memcpy(hdd.data() + 616 + 8 * n, &frees[n], 8);
  }
  Put("QZ_ZOPT_DEV_GetHddInfo", kNoKey, {hdd, 1});

  // E-mail on alarms: on, server and port, SSL off, sender and its
  // password, two recipients, a title, sent at most every 60 s.
  Bytes email(3376, 0);
  PutInt(email, 4, 1);
  PutText(email, 16, "smtp.example.com");
  const uint16_t smtp_port = 25;
  std::memcpy(email.data() + 208, &smtp_port, 2);
  PutText(email, 248, "mailpass");
  PutText(email, 312, "DVR alarm");
  PutText(email, 472, "guard@example.com");
  PutText(email, 664, "office@example.com");
  PutText(email, 2776, "dvr@example.com");
  PutInt(email, 3340, 60);
  Put("QZ_ZOPT_NET_GetEmailAttr", kNoKey, {email, 1});

  // FTP upload: on, port 21, host at 8, user at 43, password at 67; the
  // bytes between the fields and after them are the device's own.
  Bytes ftp(124, 0);
  ftp[0] = 1;
  PutInt(ftp, 4, 21);
  PutText(ftp, 8, "ftp.example.com");
  for (std::size_t i = 38; i < 43; ++i) ftp[i] = static_cast<uint8_t>(0xA0 + i);
  PutText(ftp, 43, "upload");
  PutText(ftp, 67, "ftppass");
  for (std::size_t i = 91; i < 124; ++i) ftp[i] = static_cast<uint8_t>(i);
  Put("QZ_ZOPT_FTP_GetAttr", kNoKey, {ftp, 1});

  Put("QZ_ZOPT_SYS_USERMNG_GetUserList", kNoKey, {SeedUserTable(), 1});
  Put("QZ_ZOPT_SYS_GetUserPrewPri", kNoKey, {SeedPreviewRecord(), 1});

  Bytes groups = Records(2, 72);
  PutText(groups, 0, "administrators");
  PutText(groups, 72, "operators");
  Put("QZ_ZOPT_SYS_USERMNG_GetGroupList", kNoKey, {groups, 2});

  Bytes rights = Records(4, 128);
  const char* names4[] = {"live", "playback", "ptz", "setup"};
  for (int i = 0; i < 4; ++i) PutText(rights, static_cast<std::size_t>(i) * 128, names4[i]);
  Put("QZ_ZOPT_SYS_USERMNG_GetAuthorityList", kNoKey, {rights, 4});

  auto port = [](uint16_t p) {
    Bytes b(2);
    std::memcpy(b.data(), &p, 2);
    return b;
  };
  Put("QZ_ZOPT_NET_GetWebServerPort", kNoKey, {port(device_.web_port), 1});
  Put("QZ_ZOPT_NET_GetMctpServerPort", kNoKey, {port(device_.media_port), 1});
  Put("QZ_ZOPT_TV_GetTVState", kNoKey, {Bytes{1}, 1});
}

StoredEntry& MctpRecordStore::At(const std::string& family, const std::string& key, uint32_t record_size) {
  auto it = entries_.find({family, key});
  if (it == entries_.end()) {
    // Per-channel settings start with one record per channel, the rest with one.
    const bool per_channel = family.rfind("QZ_ZOPT_MEDIA_", 0) == 0 ||
                             family.rfind("QZ_ZOPT_RECORDER_", 0) == 0 ||
                             family == "QZ_ZOPT_ALARM_GetMDAttr" || family == "QZ_ZOPT_DEV_GetPtzAttr";
    const int count = per_channel ? device_.channels : 1;
    it = entries_.emplace(std::make_pair(family, key), StoredEntry{Records(count, record_size), count}).first;
  }
  return it->second;
}

std::optional<StoredEntry> MctpRecordStore::Find(const std::string& family, const std::string& key) const {
  const auto it = entries_.find({family, key});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MctpRecordStore::Put(const std::string& family, const std::string& key, StoredEntry entry) {
  entries_[{family, key}] = std::move(entry);
}

}  // namespace dvrsim
