/*
 * Opens the map database at start, has it checked, and when the failure is of the damaged kind
 * renames the file aside and opens the same path again. How far that got is recorded in
 * DatabaseStart, which DatabaseStartNotice later reads to choose the operator's lines. Each early
 * return therefore has to leave the fields matching the step that was reached.
 */
#include "base_services/database_start.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base_services/ado_interface.h"
#include "base_services/lang_texts.h"
#include "base_services/state_file.h"

namespace palomer {
namespace {

bool MoveAside(const std::string& path, const std::string& aside, std::string* error) {
  // The database itself moves first: if that fails, its log and index are still untouched beside
  // it and the start ends there.
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    *error = "cannot move " + path + " to " + aside + ": " + std::strerror(errno);
    return false;
  }
  // The file's write-ahead log goes with it (a new database must never
  // read the old one's pages), and the log's index is made anew.
  std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
  std::remove((path + "-shm").c_str());
  return true;
}

}  // namespace

DatabaseStart OpenCheckedDatabase(CADOInterface* db, const std::string& path, std::time_t now) {
  DatabaseStart start;
  if (!db) {
    start.error = "no database connection";
    return start;
  }
  auto failure = CADOInterface::Failure::kNone;
  std::string error;
  if (db->Open(path, &error, &failure)) {
    if (db->QuickCheck(&error, &failure)) {
      start.open = true;
      return start;
    }
    // Closed before the file is moved, since an open descriptor would follow the renamed file.
    db->Close();
  }
  // `failure` may come from Open or from QuickCheck; both lead here.
  if (failure == CADOInterface::Failure::kDamaged) {
    start.damage = error;
  } else {
    start.error = error;
    return start;
  }
  // An empty `damage` means "not damaged" to DatabaseStartNotice, so a failure without words gets
  // one.
  if (start.damage.empty()) start.damage = "damaged";
  const std::string aside = DamagedName(path, now);
  if (!MoveAside(path, aside, &start.error)) return start;
  start.moved_to = aside;
  // When this fails, `moved_to` is set while `renewed` is not, which the notice tells as moved but
  // not renewed.
  if (!db->Open(path, &start.error)) return start;
  start.open = true;
  start.renewed = true;
  start.error.clear();
  return start;
}

std::vector<std::string> DatabaseStartNotice(const DatabaseStart& start, const std::string& path,
                                             const TextLookup& text) {
  if (start.damage.empty()) {
    if (start.open) return {};
    return {FillFormat(text("IDS_MSGDBCANNOTOPEN"), {FullPath(path), start.error}), text("IDS_MSGDBSTOPS")};
  }
  std::vector<std::string> lines{FillFormat(text("IDS_MSGDBDAMAGED"), {FileName(path), start.damage})};
  if (start.renewed) {
    lines.push_back(FillFormat(text("IDS_MSGDBMOVEDASIDE"), {FullPath(start.moved_to)}));
    lines.push_back(text("IDS_MSGDBLOST"));
    lines.push_back(text("IDS_MSGDBSETADMIN"));
  } else if (!start.moved_to.empty()) {
    // Moved aside, but the new database could not be made where it was.
    lines.push_back(FillFormat(text("IDS_MSGDBNOTRENEWED"), {FullPath(start.moved_to), start.error}));
  } else {
    lines.push_back(FillFormat(text("IDS_MSGDBNOTMOVED"), {start.error}));
  }
  return lines;
}

}  // namespace palomer
