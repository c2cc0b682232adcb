// Loading and saving the electronic map's tables (SceneInfo, EmapChnlInfo)
// through the program's database connection.
#pragma once

#include <QVariantList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace palomer {

class CADOInterface;
struct EMapIndex;
struct IdCounters;

// The rows the scene and the mark table hold for an index, in list order,
// each value in its column's order: what a save writes, and what tells
// whether an edit changed anything to save.
struct EMapTableRows {
  std::vector<QVariantList> scenes;
  std::vector<QVariantList> marks;
  bool operator==(const EMapTableRows&) const = default;
};
EMapTableRows TableRowsOf(const EMapIndex& index);

// What one connection last wrote into the scene and the mark table: its
// later saves compare the pictures with it instead of reading them back.
struct EMapTablesWritten;
std::shared_ptr<EMapTablesWritten> NewEMapTablesWritten();

// Each returns true, or false when there is no open connection or a
// database error ended the work. Loaders append to the index and raise the
// scene or mark counter to the highest KEY read; a scene without picture
// bytes is dropped. Savers bring the table's rows to the index's records in
// one transaction, writing only the rows that differ (table_sync.h: a
// renamed scene or a moved mark is its row's update, a picture is written
// only when new or replaced, a removed scene's and mark's rows are
// deleted, a table that holds the records is not written), so a failed
// save leaves the previous rows.
// Loads the scenes; with `read` given, what was read is noted there as
// what the table holds, for the saves that use that record.
bool LoadSceneTable(CADOInterface* db, EMapIndex* index, IdCounters* counters, EMapTablesWritten* read = nullptr);
bool LoadMarkTable(CADOInterface* db, EMapIndex* index, IdCounters* counters);
bool SaveSceneTable(CADOInterface* db, const EMapIndex& index);
bool SaveMarkTable(CADOInterface* db, const EMapIndex& index);
// Both tables in one transaction: either both hold the index's records
// afterwards or both keep their previous rows; when not, `error` (when
// given) says why in the database's own words.
bool SaveEMapTables(CADOInterface* db, const EMapIndex& index, std::string* error = nullptr);
// The same for rows taken from an index (TableRowsOf) before: what a save
// off the window's thread writes, `written` (when given) the record of the
// connection it writes through.
bool SaveEMapTableRows(CADOInterface* db, const EMapTableRows& rows, std::string* error = nullptr,
                       EMapTablesWritten* written = nullptr);
// Empties both tables (in one transaction) and the index's scene and mark lists (counters stay).
bool ClearEMapTables(CADOInterface* db, EMapIndex* index);

}  // namespace palomer
