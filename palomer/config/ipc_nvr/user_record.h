// The account record of cameras and NVRs: one of eight accounts (index 0 the
// administrator) with its name, password and right bytes. The camera and NVR
// users pages read and write it by index; texts are cut to 31 bytes.
#pragma once

#include <QString>

#include "config/page/record_image.h"

namespace palomer::config {

struct UserRecord : RecordImage<164> {
  static constexpr int kAccounts = 8;
  static constexpr std::size_t kIndex = 4, kName = 8, kPassword = 40, kTextWidth = 32, kFirstRight = 72,
                               kOnes = 92, kOnesWidth = 32, kAdminText = 124, kAdminBytes = 156, kAdminBytesWidth = 3,
                               kAdminWord = 160;
  // Only this name, exactly, is the administrator's.
  static constexpr const char* kAdministrator = "Admin";

  QString Name() const;
  QString Password() const;
  void SetName(const QString& name);
  void SetPassword(const QString& password);
  // An unused slot made ready for a new account from the administrator's
  // record: bytes 92..123 set to 1, the text at 124, bytes 156..158 and the
  // word at 160 copied.
  void PresetFrom(const UserRecord& administrator);
};
static_assert(sizeof(UserRecord) == 164);

}  // namespace palomer::config
