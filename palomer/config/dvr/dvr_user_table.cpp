/*
 * Finds used slots and the administrator in a user table, and builds, checks and clears the edits
 * for digit-only passwords.
 */
#include "config/dvr/dvr_user_table.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace palomer::config::dvr_users {

std::vector<int> UsedSlots(const Record& r) {
  std::vector<int> out;
  for (int s = 0; s < kSlots; ++s)
    if (!r.names[static_cast<std::size_t>(s)].Empty()) out.push_back(s);
  return out;
}

bool IsAdministrator(const Record& r, int slot) {
  // The range test comes first and guards the index, so slot -1 or 8 gives false.
  return slot >= 0 && slot < kSlots && r.names[static_cast<std::size_t>(slot)].View() == kAdministrator;
}

bool IsDevicePassword(const QString& text) {
  if (text.isEmpty() || text.size() > static_cast<int>(kMaxPasswordDigits)) return false;
  // Only ASCII digits pass; QChar::isDigit would also accept digits of other scripts.
  for (QChar c : text)
    if (c < QChar('0') || c > QChar('9')) return false;
  return true;
}

QLineEdit* MakePasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(static_cast<int>(kMaxPasswordDigits));
  // The edit owns the validator and deletes it.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), edit));
  return edit;
}

void ClearEdit(QLineEdit* edit) {
  if (!edit) return;
  edit->clear();
  edit->setModified(false);
}

}  // namespace palomer::config::dvr_users
