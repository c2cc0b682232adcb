// The DVR's account records as the two DVR user pages read them, and what
// both pages' password edits are.
//
// User table, 240 bytes: eight slots, each a 9-byte name (empty: a free
// slot), a 7-byte password (scrambled when the session logged in scrambled),
// a 32-bit local and a 32-bit remote rights mask; the password switch at
// 205; the other bytes go back as read. Live-view rights record, 240 bytes:
// the eight names, its switch at 72, one byte per slot and channel from 80
// (1: the user may watch the channel).
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class QLineEdit;
class QWidget;

namespace palomer::config::dvr_users {

inline constexpr std::size_t kRecordBytes = 240;
inline constexpr int kSlots = 8;
inline constexpr int kChannels = 16;
inline constexpr std::size_t kNameWidth = 9, kPasswordWidth = 7;
inline constexpr std::size_t kMaxNameBytes = 8, kMaxPasswordDigits = 6;
inline constexpr std::size_t kSwitchAt = 205, kPreviewSwitchAt = 72, kPreviewChannelsAt = 80;
// The account the pages treat as the administrator (slot 0), compared exactly.
inline constexpr const char* kAdministrator = "Admin";

using Record = std::array<std::uint8_t, kRecordBytes>;

inline std::uint8_t* NameField(Record& r, int slot) {
  return r.data() + kNameWidth * static_cast<std::size_t>(slot);
}
inline const std::uint8_t* NameField(const Record& r, int slot) {
  return r.data() + kNameWidth * static_cast<std::size_t>(slot);
}
inline std::uint8_t* PasswordField(Record& r, int slot) {
  return r.data() + 72 + kPasswordWidth * static_cast<std::size_t>(slot);
}
inline const std::uint8_t* PasswordField(const Record& r, int slot) {
  return r.data() + 72 + kPasswordWidth * static_cast<std::size_t>(slot);
}
std::uint32_t LocalRights(const Record& r, int slot);
std::uint32_t RemoteRights(const Record& r, int slot);
void SetRights(Record& r, int slot, std::uint32_t local, std::uint32_t remote);
// The live-view bytes of a slot in the live-view rights record.
inline std::uint8_t* PreviewChannels(Record& r, int slot) {
  return r.data() + kPreviewChannelsAt + kChannels * static_cast<std::size_t>(slot);
}

// The slots whose name is not empty, in slot order.
std::vector<int> UsedSlots(const Record& r);

// 1 to 6 digits: what a device password may be.
bool IsDevicePassword(const QString& text);
// A password edit: bullets, digits only, at most 6.
QLineEdit* MakePasswordEdit(QWidget* parent);
// Clears an edit's text (the typed digits do not stay in it).
void ClearEdit(QLineEdit* edit);

void Wipe(Record& r);

}  // namespace palomer::config::dvr_users
