#include "core/users/user_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "base_services/ado_interface.h"
#include "base_services/le_bytes.h"
#include "base_services/table_sync.h"

namespace palomer {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::optional<tagUSERINFO> UserStore::CheckUser(const std::string& name, const std::string& password) const {
  if (!db_ || !db_->IsOpen() || name.empty()) return std::nullopt;
  QSqlQuery q(db_->GetConnection());
  q.setForwardOnly(true);
  if (!q.prepare(QStringLiteral(
          R"(SELECT "PASSWORD", "AUTH", "TYPE" FROM "UserList" WHERE "USERNAME" = ? COLLATE NOCASE)")))
    return std::nullopt;
  q.addBindValue(Q(name));
  if (!q.exec()) return std::nullopt;
  while (q.next()) {
    if (!VerifyPassword(password, q.value(0).toString().toStdString())) continue;
    tagUSERINFO u;
    le::SetText(u.USERNAME, name);
    if (!q.value(1).isNull()) u.AUTH = static_cast<std::int32_t>(q.value(1).toLongLong());
    if (!q.value(2).isNull()) u.TYPE = static_cast<std::int32_t>(q.value(2).toLongLong());
    return u;
  }
  return std::nullopt;
}

UserStore::ChangeResult UserStore::ChangePassword(const std::string& name, const std::string& old_password,
                                                  const std::string& new_password) const {
  if (!db_ || !db_->IsOpen() || name.empty()) return ChangeResult::kCheckFailed;
  QSqlQuery q(db_->GetConnection());
  if (!q.prepare(QStringLiteral(
          R"(SELECT rowid, "PASSWORD" FROM "UserList" WHERE "USERNAME" = ? COLLATE NOCASE)")))
    return ChangeResult::kCheckFailed;
  q.addBindValue(Q(name));
  if (!q.exec()) return ChangeResult::kCheckFailed;
  qlonglong row = -1;
  while (q.next()) {
    if (VerifyPassword(old_password, q.value(1).toString().toStdString())) {
      row = q.value(0).toLongLong();
      break;
    }
  }
  q.finish();
  if (row < 0) return ChangeResult::kCheckFailed;
  const std::string hash = Hash(new_password);
  if (hash.empty()) return ChangeResult::kError;
  if (!q.prepare(QStringLiteral(R"(UPDATE "UserList" SET "PASSWORD" = ? WHERE rowid = ?)")))
    return ChangeResult::kError;
  q.addBindValue(Q(hash));
  q.addBindValue(row);
  return q.exec() && q.numRowsAffected() == 1 ? ChangeResult::kChanged : ChangeResult::kError;
}

bool UserStore::AdminNeedsPassword() const {
  if (!db_ || !db_->IsOpen()) return false;
  QSqlQuery q(db_->GetConnection());
  if (!q.prepare(QStringLiteral(R"(SELECT count(*) FROM "UserList" WHERE "USERNAME" = ? AND "PASSWORD" = '')")))
    return false;
  q.addBindValue(QString::fromUtf8(kAdminUserName));
  return q.exec() && q.next() && q.value(0).toInt() > 0;
}

bool UserStore::SetFirstAdminPassword(const std::string& password) const {
  if (!db_ || !db_->IsOpen() || password.empty()) return false;
  const std::string hash = Hash(password);
  if (hash.empty()) return false;
  QSqlQuery q(db_->GetConnection());
  if (!q.prepare(QStringLiteral(
          R"(UPDATE "UserList" SET "PASSWORD" = ? WHERE "USERNAME" = ? AND "PASSWORD" = '')")))
    return false;
  q.addBindValue(Q(hash));
  q.addBindValue(QString::fromUtf8(kAdminUserName));
  return q.exec() && q.numRowsAffected() == 1;
}

UserStore::AddResult UserStore::AddUser(const std::string& name, const std::string& password,
                                        std::int32_t auth, std::int32_t type) const {
  if (!db_ || !db_->IsOpen() || name.empty()) return AddResult::kError;
  QSqlQuery q(db_->GetConnection());
  if (!q.prepare(QStringLiteral(R"(SELECT count(*) FROM "UserList" WHERE "USERNAME" = ? COLLATE NOCASE)")))
    return AddResult::kError;
  q.addBindValue(Q(name));
  if (!q.exec() || !q.next()) return AddResult::kError;
  if (q.value(0).toInt() > 0) return AddResult::kExists;
  q.finish();
  const std::string hash = password.empty() ? std::string() : Hash(password);
  if (!password.empty() && hash.empty()) return AddResult::kError;
  if (!q.prepare(QStringLiteral(
          R"(INSERT INTO "UserList" ("USERNAME", "PASSWORD", "AUTH", "TYPE") VALUES (?, ?, ?, ?))")))
    return AddResult::kError;
  q.addBindValue(Q(name));
  q.addBindValue(Q(hash));
  q.addBindValue(auth);
  q.addBindValue(type);
  return q.exec() ? AddResult::kAdded : AddResult::kError;
}

std::optional<std::vector<StoredUser>> UserStore::LoadAll() const {
  if (!db_ || !db_->IsOpen()) return std::nullopt;
  QSqlQuery q(db_->GetConnection());
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral(R"(SELECT "USERNAME", "PASSWORD", "AUTH", "TYPE" FROM "UserList" ORDER BY rowid)")))
    return std::nullopt;
  std::vector<StoredUser> users;
  while (q.next()) {
    StoredUser u;
    u.name = q.value(0).toString().toStdString();
    u.password_hash = q.value(1).toString().toStdString();
    u.auth = q.value(2).isNull() ? 0 : static_cast<std::int32_t>(q.value(2).toLongLong());
    u.type = q.value(3).isNull() ? 0 : static_cast<std::int32_t>(q.value(3).toLongLong());
    users.push_back(std::move(u));
  }
  return users;
}

bool UserStore::ReplaceAll(const std::vector<StoredUser>& users) const {
  if (!db_ || !db_->IsOpen()) return false;
  static const TableLayout kLayout{QStringLiteral("UserList"),
                                   {QStringLiteral("USERNAME"), QStringLiteral("PASSWORD"), QStringLiteral("AUTH"),
                                    QStringLiteral("TYPE")},
                                   0, true};
  std::vector<QVariantList> rows;
  rows.reserve(users.size());
  for (const StoredUser& u : users) rows.push_back({Q(u.name), Q(u.password_hash), u.auth, u.type});
  QSqlDatabase c = db_->GetConnection();
  if (!BeginWriting(c)) return false;
  bool ok = false;
  {
    QSqlQuery q(c);
    ok = SyncTableRows(q, kLayout, rows) && c.commit();
  }
  if (!ok) c.rollback();
  return ok;
}

}  // namespace palomer
