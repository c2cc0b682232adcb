// The account record of cameras and NVRs (devices/records: UserCfg): one of
// eight accounts (index 0 the administrator) with its name, password and
// rights. The camera and NVR users pages read and write it by index; texts
// are cut to 31 bytes.
#pragma once

#include <QString>

#include "devices/records/ipc_records.h"

namespace palomer::config {

using UserRecord = devices::records::ipc::UserCfg;

// Only this name, exactly, is the administrator's.
inline constexpr const char* kAdministratorName = "Admin";

QString NameOf(const UserRecord& r);
QString PasswordOf(const UserRecord& r);
void SetName(UserRecord& r, const QString& name);
void SetPassword(UserRecord& r, const QString& password);
// An unused slot made ready for a new account from the administrator's
// record: its ones set to 1, the administrator's text, bytes and word
// copied.
void PresetFrom(UserRecord& r, const UserRecord& administrator);

}  // namespace palomer::config
