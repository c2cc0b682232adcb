/*
 * Holds a simulated device's settings as raw byte records. A table ties each get code to its set
 * code and size; the constructor fills one record per channel, and per stream kind, with defaults.
 * Answer and Set read channel and kind out of the request through KeyOf to find the record.
 * Accounts are kept apart in users_, one record per slot, and are looked up by index, name or
 * password. The methods take no lock themselves.
 */
#include "record_store.h"

#include <algorithm>
#include <cstring>

#include "alarm_network_settings.h"
#include "device_frame.h"
#include "video_record_clock_settings.h"

namespace ipcsim {
namespace {

// Copies at most width - 1 bytes, 31 for a 32-byte field. It writes no terminator, so the field
// must be zero beforehand.
void PutText(std::vector<uint8_t>& rec, std::size_t at, std::size_t width, const std::string& text) {
  const std::size_t n = std::min(text.size(), width - 1);
  std::memcpy(rec.data() + at, text.data(), n);
}

// Stops at the first zero or at the full width, so a field without a terminator is still read
// within bounds; rec must reach at + width.
std::string TextAt(const std::vector<uint8_t>& rec, std::size_t at, std::size_t width) {
  std::size_t n = 0;
  while (n < width && rec[at + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(rec.data() + at), n);
}

std::vector<uint8_t> MakeUser(int index, const Account& a) {
  std::vector<uint8_t> rec(kUserRecordSize, 0);
  PutU32(rec, 0, kUserRecordSize);
  PutU32(rec, 4, static_cast<uint32_t>(index));
  PutText(rec, 8, 32, a.name);
  PutText(rec, 40, 32, a.password);
  std::memcpy(rec.data() + 72, a.rights, sizeof a.rights);
  // Runs after the fixed fields, so whatever it writes stands.
  SeedAccountExtras(index, rec);
  return rec;
}

}  // namespace

// Each entry is get code, set code and record size in bytes; a set code of 0 marks a record
// without a set command.
const std::vector<RecordSpec>& RecordSpecs() {
  static const std::vector<RecordSpec> specs = {
      {0x10000001, 0, 372},   {0x10000004, 264, 76},  {0x10000007, 267, 32},  {0x10000008, 268, 200},
      {0x10000009, 269, 60},  {0x1000000D, 273, 568}, {0x1000000E, 274, 56},  {0x10000010, 277, 688},
      {0x10000011, 278, 188}, {0x10000014, 0, 136},   {0x10000016, 0, 208},   {0x10000017, 284, 16},
      {0x10000018, 285, 244}, {0x10000019, 286, 212}, {0x1000001A, 287, 284}, {0x1000001B, 288, 16},
      {0x1000001C, 290, 780}, {0x1000001D, 291, 608}, {0x1000001E, 293, 164}, {0x10000021, 296, 188},
      {0x10000025, 300, 432}, {0x10000026, 301, 148},
  };
  return specs;
}

std::optional<RecordSpec> SpecForGet(uint32_t get_code) {
  for (const auto& s : RecordSpecs())
    if (s.get_code == get_code) return s;
  return std::nullopt;
}

std::optional<RecordSpec> SpecForSet(uint32_t set_code) {
  // Without this, 0 would match the first record that has no set command.
  if (set_code == 0) return std::nullopt;
  for (const auto& s : RecordSpecs())
    if (s.set_code == set_code) return s;
  return std::nullopt;
}

std::vector<uint8_t> MakeDeviceInfo(bool nvr, int channels) {
  std::vector<uint8_t> rec(372, 0);
  PutU32(rec, 0, 372);
  PutText(rec, 4, 32, "16778769");
  PutText(rec, 36, 32, nvr ? "370671625" : "370671620");
  PutText(rec, 72, 32, "SIM0000001");
  PutText(rec, 104, 32, "SIMDEV0001");
  PutText(rec, 136, 32, nvr ? "JW_NVR_SIM" : "JW_IPC_SIM");
  PutText(rec, 168, 32, nvr ? "Simulated NVR" : "Simulated camera");
  PutText(rec, 200, 32, "HW1.0");
  PutText(rec, 232, 32, "SW1.0");
  PutText(rec, 264, 68, "2013-08-15 00:00:00");
  PutText(rec, 332, 36, "00:11:22:33:44:55");
  PutU32(rec, 368, static_cast<uint32_t>(channels));
  return rec;
}

// Tells where a record names its channel: one byte at offset 4, a 32-bit word at offset 4, or
// nowhere, in which case a single copy serves the whole device.
ChannelField ChannelFieldOf(uint32_t get_code) {
  switch (get_code) {
    case 0x10000007:  // colour
    case 0x1000001D:  // PTZ
    case kStreamGetCode:
      return ChannelField::kWord;
    case 0x10000008:  // image
    case 0x10000009:  // video
    case 0x10000011:  // record
    case 0x10000018:  // motion
    case 0x10000019:  // alarm input
    case 0x1000001A:  // video cover
      return ChannelField::kByte;
    default:
      return ChannelField::kNone;
  }
}

RecordStore::RecordStore(bool nvr, int channels, const std::string& admin_user, const std::string& admin_password)
    : nvr_(nvr), channels_(std::clamp(channels, 0, 16)) {
  for (const auto& s : RecordSpecs()) {
    if (s.get_code == kUserGetCode) continue;  // kept per account below
    const ChannelField field = ChannelFieldOf(s.get_code);
    // At least one copy, even for a device with no channels; KeyOf applies the same minimum.
    const int copies = field == ChannelField::kNone ? 1 : std::max(channels_, 1);
    const uint32_t kinds = s.get_code == kStreamGetCode ? kStreamKinds : 1;
    for (int ch = 0; ch < copies; ++ch)
      for (uint32_t kind = 0; kind < kinds; ++kind)
        records_[{s.get_code, static_cast<uint32_t>(ch) | kind << 8}] = Default(s, ch, kind);
  }
  // Replaces the patterned default the loop has just stored; the disk record below does the same.
  records_[{kDeviceInfoCode, 0}] = MakeDeviceInfo(nvr, channels);
  std::vector<uint8_t> disks(208, 0);
  disks[0] = 2;
  PutU32(disks, 12 + 4, 1u << 8);  // 2^40 bytes
  PutU32(disks, 76 + 4, 1u << 7);  // 2^39 bytes
  records_[{kDiskInfoCode, 0}] = std::move(disks);
  Account admin;
  admin.name = admin_user;
  admin.password = admin_password;
  std::fill(std::begin(admin.rights), std::end(admin.rights), 1);
  users_.push_back(MakeUser(0, admin));
  // Fills every slot, so users_ has kUserCount entries from here on and FindAccount can index it
  // without a check.
  for (int i = 1; i < kUserCount; ++i) users_.push_back(MakeUser(i, Account{}));
}

// Fills the record with a pattern of values 1 to 200 that varies by channel, kind and code, then
// sets the identifying fields. Byte 5 of 0x10000008 for channel 2 is 1 + (35 + 62 + 8) % 200 =
// 106, before seeding.
std::vector<uint8_t> RecordStore::Default(const RecordSpec& spec, int channel, uint32_t kind) const {
  std::vector<uint8_t> rec(spec.size, 0);
  const ChannelField field = ChannelFieldOf(spec.get_code);
  // The pattern starts behind the size, the channel and, for streams, the kind.
  std::size_t from = 4;
  if (field == ChannelField::kByte) from = 5;
  if (field == ChannelField::kWord) from = spec.get_code == kStreamGetCode ? 12 : 8;
  for (std::size_t i = from; i < rec.size(); ++i)
    rec[i] = static_cast<uint8_t>(1 + (7 * i + 31 * static_cast<std::size_t>(channel) + 11 * kind +
                                       (spec.get_code & 0xFF)) % 200);
  if (spec.get_code != kDiskInfoCode) PutU32(rec, 0, spec.size);
  if (field == ChannelField::kByte) rec[4] = static_cast<uint8_t>(channel);
  if (field == ChannelField::kWord) PutU32(rec, 4, static_cast<uint32_t>(channel));
  if (spec.get_code == kStreamGetCode) PutU32(rec, 8, kind);
  // Seeding comes last so that its values replace the pattern.
  SeedVideoRecordAndClockSettings(spec.get_code, channel, kind, rec);
  SeedAlarmAndNetworkSettings(spec.get_code, channel, nvr_, rec);
  return rec;
}

// A request too short to name a channel or kind means 0 for it.
std::optional<RecordStore::Key> RecordStore::KeyOf(uint32_t get_code, const uint8_t* bytes, std::size_t size) const {
  const ChannelField field = ChannelFieldOf(get_code);
  if (field == ChannelField::kNone) return Key{get_code, 0};
  uint32_t channel = 0;
  if (field == ChannelField::kByte && size >= 5) channel = bytes[4];
  if (field == ChannelField::kWord && size >= 8) channel = GetU32(bytes + 4);
  uint32_t kind = 0;
  if (get_code == kStreamGetCode && size >= 12) kind = GetU32(bytes + 8);
  const uint32_t count = static_cast<uint32_t>(std::max(channels_, 1));
  // The range check also keeps keys distinct: channel 256 would otherwise share its key with
  // channel 0 of kind 1.
  if (channel >= count || kind >= kStreamKinds) return std::nullopt;
  return Key{get_code, channel | kind << 8};
}

std::optional<std::vector<uint8_t>> RecordStore::Get(uint32_t get_code, int channel, uint32_t kind) const {
  // Same packing as in KeyOf: channel 2 of kind 1 is 0x102.
  const auto it = records_.find({get_code, static_cast<uint32_t>(channel) | kind << 8});
  if (channel < 0 || it == records_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<uint8_t>> RecordStore::Answer(uint32_t get_code, const std::vector<uint8_t>& request) const {
  const auto spec = SpecForGet(get_code);
  if (!spec) return std::nullopt;
  // A stream get of several entries answers each of them.
  const std::size_t entries = get_code == kStreamGetCode && request.size() > kStreamRecordSize &&
                                      request.size() % kStreamRecordSize == 0
                                  ? request.size() / kStreamRecordSize
                                  : 1;
  std::vector<uint8_t> out;
  for (std::size_t e = 0; e < entries; ++e) {
    // Stays 0 for a single-entry request, whatever its record size.
    const std::size_t at = e * kStreamRecordSize;
    const auto key = KeyOf(get_code, request.data() + at, request.size() - std::min(at, request.size()));
    // One bad entry fails the whole request; no partial answer is returned.
    if (!key) return std::nullopt;
    const auto it = records_.find(*key);
    if (it == records_.end()) return std::nullopt;
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

// Swaps in the whole record without checking its size against the table; a channel or kind out of
// range is ignored.
void RecordStore::Put(uint32_t get_code, std::vector<uint8_t> record) {
  const auto key = KeyOf(get_code, record.data(), record.size());
  if (key) records_[*key] = std::move(record);
}

bool RecordStore::Set(uint32_t set_code, const std::vector<uint8_t>& payload) {
  const auto spec = SpecForSet(set_code);
  // The upper bound also protects SetUserRecord, which copies the payload without a length check
  // of its own.
  if (!spec || payload.size() > spec->size) return false;
  if (set_code == kUserSetCode) return SetUserRecord(payload);
  const auto key = KeyOf(spec->get_code, payload.data(), payload.size());
  if (!key) return false;
  auto& rec = records_[*key];
  if (rec.size() < payload.size()) rec.resize(payload.size());
  // A short payload changes only the leading bytes: 60 bytes sent for a 76-byte record leave the
  // last 16 as they were.
  std::copy(payload.begin(), payload.end(), rec.begin());
  return true;
}

// Picks the account slot a request is about. It returns the sender's when r is no user record, -1
// for an index out of range and -2 for a name that fits no account; callers have to sort out the
// negatives.
int RecordStore::UserIndexFor(const std::vector<uint8_t>& r, int sender) const {
  const bool sized = r.size() >= 8 && GetU32(r.data()) == kUserRecordSize;
  if (!sized) return sender;
  const uint32_t wanted = GetU32(r.data() + 4);
  if (wanted >= kUserCount) return -1;
  const std::string named = r.size() >= 72 ? TextAt(r, 8, 32) : std::string();
  // Only printable characters without spaces count as a name; other bytes are treated as no name
  // given.
  const bool is_name = !named.empty() && std::all_of(named.begin(), named.end(), [](char ch) {
    return ch > ' ' && ch < 127;
  });
  // A non-zero index wins over any name in the record.
  if (!is_name || wanted != 0) return static_cast<int>(wanted);
  // The peer-to-peer login names its account; a page reading account 0
  // names it too, with the password it last read.
  const int found = FindAccount(named, TextAt(r, 40, 32));
  if (found >= 0) return found;
  // Slot 0's own name is accepted with a password that did not match; other names are not.
  return TextAt(users_[0], 8, 32) == named ? 0 : -2;
}

std::vector<uint8_t> RecordStore::UserRecord(int index) const {
  // at() throws for an index out of range, and a negative one becomes a huge value and throws as
  // well.
  return users_.at(static_cast<std::size_t>(index));
}

int RecordStore::FindAccount(const std::string& name, const std::string& password) const {
  for (int i = 0; i < kUserCount; ++i) {
    const auto& rec = users_[static_cast<std::size_t>(i)];
    const std::string n = TextAt(rec, 8, 32);
    // Blank slots are skipped, so an empty name and password match nothing. The lowest matching
    // slot wins.
    if (!n.empty() && n == name && TextAt(rec, 40, 32) == password) return i;
  }
  return -1;
}

std::optional<std::string> RecordStore::PasswordOf(const std::string& name) const {
  for (const auto& rec : users_)
    if (!name.empty() && TextAt(rec, 8, 32) == name) return TextAt(rec, 40, 32);
  return std::nullopt;
}

void RecordStore::SetAccount(int index, const Account& account) {
  // Rebuilds the record from scratch, dropping bytes an earlier set command had stored.
  users_.at(static_cast<std::size_t>(index)) = MakeUser(index, account);
}

bool RecordStore::SetUserRecord(const std::vector<uint8_t>& payload) {
  if (payload.size() < 8) return false;
  // The payload names its own slot, so the copy below leaves the index field unchanged.
  const uint32_t index = GetU32(payload.data() + 4);
  if (index >= kUserCount) return false;
  auto& rec = users_[index];
  std::copy(payload.begin(), payload.end(), rec.begin());
  return true;
}

}  // namespace ipcsim
