/*
 * Builds and edits two 240-byte records in step: the account table and the live-view rights, where
 * slot n of both belongs to the same user. Seeding names the same two users in each; adding and
 * deleting take both records and change them together. A slot counts as used by the first byte of
 * its name alone. Records or requests of an unexpected size leave everything unchanged.
 */
#include "user_table.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace dvrsim {
namespace {

constexpr std::size_t kSlots = 8;
constexpr std::size_t kNameWidth = 9, kPasswordWidth = 7;
// The fields adjoin: eight 9-byte names end at 72, eight 7-byte passwords at 128, and each block
// of eight 4-byte masks takes 32 bytes, up to 192. A changed width shifts the offsets after it.
constexpr std::size_t kNamesAt = 0, kPasswordsAt = 72, kLocalAt = 128, kRemoteAt = 160, kSwitchAt = 205;
constexpr std::size_t kPreviewSwitchAt = 72, kPreviewChannelsAt = 80, kChannels = 16;
constexpr std::size_t kAddNameAt = 1, kAddPasswordAt = 10;
constexpr std::size_t kDelMaskAt = 240;

std::size_t NameAt(std::size_t slot) { return kNamesAt + slot * kNameWidth; }
std::size_t PasswordAt(std::size_t slot) { return kPasswordsAt + slot * kPasswordWidth; }

// The text of a field: its bytes up to the first zero.
std::string_view FieldText(const Bytes& b, std::size_t at, std::size_t width) {
  const char* p = reinterpret_cast<const char*>(b.data() + at);
  return {p, strnlen(p, width)};
}

// Zeroing the whole field first keeps the tail of a longer old text from showing behind a shorter
// new one. Text longer than the field is cut at its width.
void PutText(Bytes& b, std::size_t at, std::size_t width, std::string_view text) {
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + width),
            0);
  std::memcpy(b.data() + at, text.data(), std::min(text.size(), width));
}

void PutU32(Bytes& b, std::size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

bool Used(const Bytes& table, std::size_t slot) { return table[NameAt(slot)] != 0; }

// Moves what belongs to slot `from` into slot `to` and clears `from` (with
// from == to: clears the slot).
void MoveSlot(Bytes& table, Bytes& preview, std::size_t from, std::size_t to) {
  struct Field {
    Bytes* bytes;
    std::size_t at, width;
  };
  // Whatever a slot owns in either record must be listed here, or it stays behind when users move
  // up and ends with the wrong user.
  const Field fields[] = {{&table, kNamesAt, kNameWidth},
                          {&table, kPasswordsAt, kPasswordWidth},
                          {&table, kLocalAt, 4},
                          {&table, kRemoteAt, 4},
                          {&preview, kNamesAt, kNameWidth},
                          {&preview, kPreviewChannelsAt, kChannels}};
  for (const Field& f : fields) {
    uint8_t* base = f.bytes->data() + f.at;
    if (from != to) std::memcpy(base + to * f.width, base + from * f.width, f.width);
    std::memset(base + from * f.width, 0, f.width);
  }
}

}  // namespace

Bytes SeedUserTable() {
  Bytes t(kUserTableSize, 0);
  PutText(t, NameAt(0), kNameWidth, "Admin");
  PutText(t, PasswordAt(0), kPasswordWidth, "802214");
  PutU32(t, kLocalAt, 0x1FF);
  PutU32(t, kRemoteAt, 0x1F);
  PutText(t, NameAt(1), kNameWidth, "guest");
  PutText(t, PasswordAt(1), kPasswordWidth, "550731");
  PutU32(t, kLocalAt + 4, 0x045);
  PutU32(t, kRemoteAt + 4, 0x05);
  // Bytes the device keeps for itself.
  for (std::size_t i = 192; i < kSwitchAt; ++i) t[i] = static_cast<uint8_t>(0xC0 + i - 192);
  t[kSwitchAt] = 1;
  for (std::size_t i = kSwitchAt + 1; i < kUserTableSize; ++i) t[i] = static_cast<uint8_t>(i - kSwitchAt);
  return t;
}

Bytes SeedPreviewRecord() {
  Bytes p(kUserTableSize, 0);
  PutText(p, NameAt(0), kNameWidth, "Admin");
  PutText(p, NameAt(1), kNameWidth, "guest");
  p[kPreviewSwitchAt] = 1;
  for (std::size_t i = kPreviewSwitchAt + 1; i < kPreviewChannelsAt; ++i)
    p[i] = static_cast<uint8_t>(0xB0 + i);
  for (std::size_t slot = 0; slot < 2; ++slot)
    std::fill_n(p.begin() + static_cast<std::ptrdiff_t>(kPreviewChannelsAt + slot * kChannels), kChannels, 1);
  for (std::size_t i = kPreviewChannelsAt + kSlots * kChannels; i < kUserTableSize; ++i)
    p[i] = static_cast<uint8_t>(0x50 + i);
  return p;
}

// Free slots are filled too. With fewer than 16 values, the remaining channel bytes of each slot
// keep what they held.
void SetPreviewChannelBytes(Bytes& preview, const Bytes& channels) {
  if (preview.size() != kUserTableSize) return;
  const std::size_t n = std::min(channels.size(), kChannels);
  for (std::size_t slot = 0; slot < kSlots; ++slot)
    std::copy_n(channels.begin(), n,
                preview.begin() + static_cast<std::ptrdiff_t>(kPreviewChannelsAt + slot * kChannels));
}

uint32_t AddUserTo(Bytes& table, Bytes& preview, const Bytes& request) {
  if (table.size() != kUserTableSize || preview.size() != kUserTableSize ||
      request.size() != kUserAddRequestSize)
    return kAddFull;
  // Reads one byte less than each field holds, so at most 8 name and 6 password characters, and
  // the stored copy keeps a closing zero.
  const std::string_view name = FieldText(request, kAddNameAt, kNameWidth - 1);
  const std::string_view password = FieldText(request, kAddPasswordAt, kPasswordWidth - 1);
  std::size_t free_slot = kSlots;
  for (std::size_t s = 0; s < kSlots; ++s)
    if (!Used(table, s)) {
      free_slot = s;
      break;
    }
  // Comes before the name and password checks: a duplicate name on a full table answers 0, not 1.
  if (free_slot == kSlots) return kAddFull;
  if (name.empty()) return kAddNameTaken;
  for (std::size_t s = 0; s < kSlots; ++s)
    if (FieldText(table, NameAt(s), kNameWidth) == name) return kAddNameTaken;
  if (password.empty()) return kAddEmptyPassword;
  PutText(table, NameAt(free_slot), kNameWidth, name);
  PutText(table, PasswordAt(free_slot), kPasswordWidth, password);
  // A free slot is known by its name only and may still hold old rights, so both masks are
  // cleared.
  PutU32(table, kLocalAt + 4 * free_slot, 0);
  PutU32(table, kRemoteAt + 4 * free_slot, 0);
  PutText(preview, NameAt(free_slot), kNameWidth, name);
  std::fill_n(preview.begin() + static_cast<std::ptrdiff_t>(kPreviewChannelsAt + free_slot * kChannels),
              kChannels, 1);
  return kAddDone;
}

void DeleteUsersFrom(Bytes& table, Bytes& preview, const Bytes& request) {
  if (table.size() != kUserTableSize || preview.size() != kUserTableSize ||
      request.size() != kUserDelRequestSize)
    return;
  uint32_t mask = 0;
  std::memcpy(&mask, request.data() + kDelMaskAt, 4);
  for (std::size_t s = 1; s < kSlots; ++s)
    if (mask & (1u << s)) MoveSlot(table, preview, s, s);  // cleared
  // Closes the gaps. `to` never passes s, so a user moves only into a lower slot that is already
  // empty. With users in slots 0 to 3 and mask 0x2, slot 1 is cleared, then 2 moves to 1 and 3 to
  // 2.
  std::size_t to = 0;
  for (std::size_t s = 0; s < kSlots; ++s) {
    if (!Used(table, s)) continue;
    if (s != to) MoveSlot(table, preview, s, to);
    ++to;
  }
}

// An add carries one password, at [10, 17); the other two methods cover all eight table fields,
// [72, 128).
ByteRange PasswordBytesOf(const std::string& method) {
  if (method == "QZ_ZOPT_SYS_USERMNG_AddUser") return {kAddPasswordAt, kAddPasswordAt + kPasswordWidth};
  if (method == "QZ_ZOPT_SYS_USERMNG_ModifyUserInfo" || method == "QZ_ZOPT_SYS_USERMNG_DelUser")
    return {kPasswordsAt, kPasswordsAt + kSlots * kPasswordWidth};
  return {};
}

}  // namespace dvrsim
