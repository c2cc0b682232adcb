// The local users of table UserList: login check, password change, the
// first-start password of the built-in "Admin", and the whole-table read and
// save of the user management page. Names are unique ignoring letter
// case; passwords are kept only as salted hashes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/users/password_hash.h"

namespace palomer {

class CADOInterface;

// Rights bits of a local user (AUTH).
enum UserRight : std::int32_t {
  kRightLiveView = 0x1,
  kRightLocalPlayer = 0x2,
  kRightRemotePlayback = 0x4,
  kRightEMap = 0x8,
  kRightLogQuery = 0x10,
  kRightDeviceManagement = 0x20,
  kRightLocalPaths = 0x40,
  kRightRecordSchedule = 0x80,
  kRightUserManagement = 0x100,
  kRightRemoteConfig = 0x200,
};

// The logged-in user. PASSWORD stays empty: the clear password is never kept.
struct tagUSERINFO {
  char USERNAME[128] = {};
  char PASSWORD[128] = {};
  std::int32_t TYPE = 0;  // 0 administrator, 1 normal user
  std::int32_t AUTH = 0;  // rights mask
};

// One row as stored.
struct StoredUser {
  std::string name;
  std::string password_hash;  // empty: no password set
  std::int32_t auth = 0;
  std::int32_t type = 1;
  bool operator==(const StoredUser&) const = default;
};

class UserStore {
 public:
  explicit UserStore(CADOInterface* db, int iterations = kDefaultPasswordIterations)
      : db_(db), iterations_(iterations) {}

  // The user whose name equals `name` ignoring letter case and whose
  // password is `password`; the record carries the name as typed. Nothing
  // when there is no such user, no database or a database error.
  std::optional<tagUSERINFO> CheckUser(const std::string& name, const std::string& password) const;

  enum class ChangeResult { kChanged, kCheckFailed, kError };
  // Sets a new password for the one user that passes CheckUser(name, old).
  ChangeResult ChangePassword(const std::string& name, const std::string& old_password,
                              const std::string& new_password) const;

  // True when the built-in "Admin" exists and has no password yet.
  bool AdminNeedsPassword() const;
  // Gives "Admin" its first password; refused once it has one.
  bool SetFirstAdminPassword(const std::string& password) const;

  enum class AddResult { kAdded, kExists, kError };
  // Adds one user; kExists when a user of that name (any letter case) exists.
  AddResult AddUser(const std::string& name, const std::string& password, std::int32_t auth,
                    std::int32_t type) const;

  // Every row in table order.
  std::optional<std::vector<StoredUser>> LoadAll() const;
  // Brings the table to `users` in one transaction, writing only the rows
  // that differ (a changed user's row updated, a new one added, one no
  // longer there deleted; rows matched by name ignoring letter case): on
  // any error the table keeps its previous rows. Users whose
  // `password_hash` is a clear password to set are hashed by the caller
  // with Hash().
  bool ReplaceAll(const std::vector<StoredUser>& users) const;

  std::string Hash(const std::string& password) const { return HashPassword(password, iterations_); }

 private:
  CADOInterface* db_;
  int iterations_;
};

}  // namespace palomer
