/*
 * Translates the tree's records to and from their fixed byte layouts in list.dat. Each Encode
 * function clears its whole record and then writes the fields at fixed offsets, and the matching
 * Decode function reads the same offsets, so a layout change has to be made in both. The functions
 * check no lengths: the buffers must hold a full record. Pointers to sessions, windows and owning
 * devices come back null and are set again at run time.
 */
#include "core/device_tree/device_records.h"

#include <cstring>

#include "base_services/le_bytes.h"
#include "devices/device_session.h"

namespace palomer {

using le::Get16;
using le::Get32;
using le::GetS32;
using le::GetText;
using le::Put16;
using le::Put32;
using le::PutS32;
using le::PutText;

// Each difference is the offset of what follows minus the field's own: the area name runs from 4
// to 132, so 128 bytes. Resizing an array in the struct stops the build here before its text can
// overlap the next stored field.
static_assert(sizeof(_GroupInfo::name) == 132 - 4);
static_assert(sizeof(_devInfo::address) == 84 - 20 && sizeof(_devInfo::display) == 116 - 84);
static_assert(sizeof(_devInfo::name) == 148 - 116 && sizeof(_devInfo::legacy_address) == 168 - 148);
constexpr std::size_t kCredentialFieldSize = 10;  // user at 176, password at 186
static_assert(sizeof(_ChnlInfo::name) == 84 - 20 && sizeof(_ChnlInfo::name2) == 148 - 84);
static_assert(sizeof(_ChnlInfo::schedule) == 325 - 157 && sizeof(_ChnlInfo::reserved325) == 328 - 325);
static_assert(sizeof(WndAssignRecord::caption) == kWindowRecordSize - 8);
static_assert(sizeof(_AreaInfo) == 104);
// The kind is stored as a bare number, so these two constants have to stay equal to the DeviceKind
// values.
static_assert(kDeviceKindDvr == static_cast<std::int32_t>(DeviceKind::kDvr));
static_assert(kDeviceKindCamera == static_cast<std::int32_t>(DeviceKind::kCamera));

namespace {

// The text goes through a field of exactly ten bytes, so the user at 176 ends where the password
// at 186 begins.
void PutCredential(unsigned char* out, const std::string& text) {
  char field[kCredentialFieldSize];
  le::SetText(field, text);
  std::memcpy(out, field, sizeof field);
}

std::string GetCredential(const unsigned char* in) {
  char field[kCredentialFieldSize];
  GetText(in, field);
  return le::Text(field);
}

}  // namespace

// 4 bytes of magic, 2 of type and 2 of length make the 8 of kListHeaderSize. The longest body
// here, a channel's 340 bytes, fits the 16-bit length.
void EncodeListHeader(std::uint16_t type, std::uint16_t length, unsigned char* out) {
  Put32(out, kListMagic);
  Put16(out + 4, type);
  Put16(out + 6, length);
}

void EncodeArea(const _GroupInfo& r, unsigned char* out) {
  std::memset(out, 0, kAreaRecordSize);
  PutS32(out + 0, r.id);
  PutText(out + 4, r.name);
  PutS32(out + 132, r.has_parent);
  PutS32(out + 136, r.parent_id);
}

void DecodeArea(const unsigned char* in, _GroupInfo* r) {
  r->id = GetS32(in + 0);
  GetText(in + 4, r->name);
  r->has_parent = GetS32(in + 132);
  r->parent_id = GetS32(in + 136);
}

void EncodeDevice(const _devInfo& r, unsigned char* out) {
  // Bytes that no line below writes, such as 196 to 199 and 201 to 203, are stored as zero and not
  // as whatever the buffer held.
  std::memset(out, 0, kDeviceRecordSize);
  PutS32(out + 0, r.kind);
  PutS32(out + 4, r.id);
  PutS32(out + 8, r.area_id);
  // 12: session reference, written as zero
  PutS32(out + 16, r.is_domain);
  PutText(out + 20, r.address);
  PutText(out + 84, r.display);
  PutText(out + 116, r.name);
  PutText(out + 148, r.legacy_address);
  Put32(out + 168, r.legacy_address_value);
  Put16(out + 172, r.command_port);
  Put16(out + 174, r.media_port);
  PutCredential(out + 176, r.user);
  PutCredential(out + 186, r.password);
  out[200] = r.channel_count;
}

void DecodeDevice(const unsigned char* in, _devInfo* r) {
  r->kind = GetS32(in + 0);
  r->id = GetS32(in + 4);
  r->area_id = GetS32(in + 8);
  // The stored slot at 12 is not read, so a decoded entry starts without a session even when the
  // struct was in use before.
  r->session = nullptr;
  r->is_domain = GetS32(in + 16);
  GetText(in + 20, r->address);
  GetText(in + 84, r->display);
  GetText(in + 116, r->name);
  GetText(in + 148, r->legacy_address);
  r->legacy_address_value = Get32(in + 168);
  r->command_port = Get16(in + 172);
  r->media_port = Get16(in + 174);
  r->user = GetCredential(in + 176);
  r->password = GetCredential(in + 186);
  r->channel_count = in[200];
}

void EncodeChannel(const _ChnlInfo& r, unsigned char* out) {
  std::memset(out, 0, kChannelRecordSize);
  PutS32(out + 0, r.id);
  PutS32(out + 4, r.device_id);
  // 8, 12, 16: session, run-time value and live session, written as zero
  PutText(out + 20, r.name);
  PutText(out + 84, r.name2);
  out[148] = r.channel;
  out[149] = r.stream;
  out[150] = r.single_stream;
  out[151] = r.reserved151;
  // 152: owning device entry, written as zero
  out[156] = r.schedule_flag;
  // 7 days of 24 hours are 168 bytes, from 157 up to the reserved bytes at 325.
  std::memcpy(out + 157, r.schedule, sizeof(r.schedule));
  std::memcpy(out + 325, r.reserved325, sizeof(r.reserved325));
  // 328: live-view window, written as zero; 332: reserved
}

void DecodeChannel(const unsigned char* in, _ChnlInfo* r) {
  r->id = GetS32(in + 0);
  r->device_id = GetS32(in + 4);
  r->session = nullptr;
  r->runtime_value = 0;
  r->live_session = nullptr;
  GetText(in + 20, r->name);
  GetText(in + 84, r->name2);
  r->channel = in[148];
  r->stream = in[149];
  r->single_stream = in[150];
  r->reserved151 = in[151];
  // The owner is known from device_id alone after reading; this pointer has to be set before use.
  r->device = nullptr;
  r->schedule_flag = in[156];
  std::memcpy(r->schedule, in + 157, sizeof(r->schedule));
  std::memcpy(r->reserved325, in + 325, sizeof(r->reserved325));
  r->window = nullptr;
}

void EncodeWindow(const WndAssignRecord& r, unsigned char* out) {
  std::memset(out, 0, kWindowRecordSize);
  PutS32(out + 0, r.window);
  PutS32(out + 4, r.channel_id);
  PutText(out + 8, r.caption);
}

void DecodeWindow(const unsigned char* in, WndAssignRecord* r) {
  r->window = GetS32(in + 0);
  r->channel_id = GetS32(in + 4);
  GetText(in + 8, r->caption);
}

}  // namespace palomer
