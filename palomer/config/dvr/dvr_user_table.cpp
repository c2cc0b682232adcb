#include "config/dvr/dvr_user_table.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <cstring>

#include "core/base/le_bytes.h"

namespace palomer::config::dvr_users {
namespace {

constexpr std::size_t kLocalAt = 128, kRemoteAt = 160;

std::size_t MaskAt(std::size_t base, int slot) { return base + 4 * static_cast<std::size_t>(slot); }

}  // namespace

std::uint32_t LocalRights(const Record& r, int slot) { return le::Get32(r.data() + MaskAt(kLocalAt, slot)); }

std::uint32_t RemoteRights(const Record& r, int slot) {
  return le::Get32(r.data() + MaskAt(kRemoteAt, slot));
}

void SetRights(Record& r, int slot, std::uint32_t local, std::uint32_t remote) {
  le::Put32(r.data() + MaskAt(kLocalAt, slot), local);
  le::Put32(r.data() + MaskAt(kRemoteAt, slot), remote);
}

std::vector<int> UsedSlots(const Record& r) {
  std::vector<int> out;
  for (int s = 0; s < kSlots; ++s)
    if (*NameField(r, s) != 0) out.push_back(s);
  return out;
}

bool IsDevicePassword(const QString& text) {
  if (text.isEmpty() || text.size() > static_cast<int>(kMaxPasswordDigits)) return false;
  for (QChar c : text)
    if (c < QChar('0') || c > QChar('9')) return false;
  return true;
}

QLineEdit* MakePasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(static_cast<int>(kMaxPasswordDigits));
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), edit));
  return edit;
}

void ClearEdit(QLineEdit* edit) {
  if (!edit) return;
  edit->clear();
  edit->setModified(false);
}

void Wipe(Record& r) { explicit_bzero(r.data(), r.size()); }

}  // namespace palomer::config::dvr_users
