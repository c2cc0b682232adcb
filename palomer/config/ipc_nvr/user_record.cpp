/*
 * Converts an account's name and password between record text and QString, and presets other
 * fields from the administrator's record.
 */
#include "config/ipc_nvr/user_record.h"

#include "config/page/field_binding.h"

namespace palomer::config {

QString NameOf(const UserRecord& r) { return TextOf(r.name); }
QString PasswordOf(const UserRecord& r) { return TextOf(r.password); }
void SetName(UserRecord& r, const QString& name) {
  TakeText(name, records::InfoOf<&UserRecord::name>(), &r.name);
}
void SetPassword(UserRecord& r, const QString& password) {
  TakeText(password, records::InfoOf<&UserRecord::password>(), &r.password);
}

// Name and password are left alone, so this can run before or after SetName and SetPassword.
void PresetFrom(UserRecord& r, const UserRecord& administrator) {
  r.ones.fill(1);
  r.admin_text = administrator.admin_text;
  r.admin_bytes = administrator.admin_bytes;
  r.admin_word = administrator.admin_word;
}

}  // namespace palomer::config
