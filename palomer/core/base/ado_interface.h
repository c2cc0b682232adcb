// The program's database connection: MapDB.db (SQLite through Qt SQL) with
// the tables SceneInfo, EmapChnlInfo, FILES and UserList, created when
// missing. A new database holds the built-in administrator "Admin" with no
// password yet (the operator chooses it on first start).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <string>

namespace palomer {

constexpr const char* kAdminUserName = "Admin";
constexpr int kAllRights = 0x3FF;

class CADOInterface {
 public:
  CADOInterface();
  ~CADOInterface();
  CADOInterface(const CADOInterface&) = delete;
  CADOInterface& operator=(const CADOInterface&) = delete;

  // Opens (creating when missing) the database file at `path`, readable by
  // the user only, and creates the missing tables. False with `error` set
  // to the database's own description when it cannot.
  bool Open(const std::string& path, std::string* error = nullptr);
  bool IsOpen() const;
  void Close();

  // The connection for queries of other code; invalid while closed.
  QSqlDatabase GetConnection() const;
  const std::string& path() const { return path_; }

 private:
  bool CreateTables(std::string* error);

  QString name_;
  std::string path_;
};

}  // namespace palomer
