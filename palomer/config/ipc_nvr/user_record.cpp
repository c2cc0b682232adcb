#include "config/ipc_nvr/user_record.h"

#include <algorithm>
#include <cstring>

#include "config/page/ipc_config_page.h"

namespace palomer::config {

QString UserRecord::Name() const { return CIpcConfigPage::FieldText(Field(kName), kTextWidth); }
QString UserRecord::Password() const { return CIpcConfigPage::FieldText(Field(kPassword), kTextWidth); }
void UserRecord::SetName(const QString& name) { CIpcConfigPage::PutFieldText(Field(kName), kTextWidth, name); }
void UserRecord::SetPassword(const QString& password) {
  CIpcConfigPage::PutFieldText(Field(kPassword), kTextWidth, password);
}

void UserRecord::PresetFrom(const UserRecord& administrator) {
  std::memset(Field(kOnes), 1, kOnesWidth);
  std::memcpy(Field(kAdminText), administrator.Field(kAdminText), kTextWidth);
  std::memcpy(Field(kAdminBytes), administrator.Field(kAdminBytes), kAdminBytesWidth);
  SetU32(kAdminWord, administrator.U32(kAdminWord));
}

}  // namespace palomer::config
