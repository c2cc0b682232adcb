// The DVR's account records as the two DVR user pages read them
// (devices/records: UserList, the account table; PreviewRights, the
// live-view rights), and what both pages' password edits are.
//
// Account table: eight slots, each a name (empty: a free slot), a password
// (scrambled when the session logged in scrambled), a local and a remote
// rights mask; the password switch; the other bytes go back as read.
// Live-view rights: the eight names, its switch, one byte per slot and
// channel (1: the user may watch the channel).
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "devices/records/dvr_records.h"

class QLineEdit;
class QWidget;

namespace palomer::config::dvr_users {

using Record = devices::records::dvr::UserList;
using PreviewTable = devices::records::dvr::PreviewRights;

inline constexpr int kSlots = devices::records::dvr::kUserSlots;
inline constexpr int kChannels = devices::records::dvr::kMaxChannels;
inline constexpr std::size_t kMaxNameBytes = 8, kMaxPasswordDigits = 6;
// The account the pages treat as the administrator (slot 0), compared exactly.
inline constexpr const char* kAdministrator = "Admin";

// The slots whose name is not empty, in slot order.
std::vector<int> UsedSlots(const Record& r);
// Whether the slot's name is the administrator's.
bool IsAdministrator(const Record& r, int slot);

// 1 to 6 digits: what a device password may be.
bool IsDevicePassword(const QString& text);
// A password edit: bullets, digits only, at most 6.
QLineEdit* MakePasswordEdit(QWidget* parent);
// Clears an edit's text (the typed digits do not stay in it).
void ClearEdit(QLineEdit* edit);

}  // namespace palomer::config::dvr_users
