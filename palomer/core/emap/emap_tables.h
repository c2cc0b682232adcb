// Loading and saving the electronic map's tables (SceneInfo, EmapChnlInfo)
// through the program's database connection.
#pragma once

#include <cstdint>

namespace palomer {

class CADOInterface;
struct EMapIndex;
struct IdCounters;

// Each returns true, or false when there is no open connection or a
// database error ended the work. Loaders append to the index and raise the
// scene or mark counter to the highest KEY read; a scene without picture
// bytes is dropped. Savers replace the table's rows by the index's records
// in one transaction, so a failed save leaves the previous rows.
bool LoadSceneTable(CADOInterface* db, EMapIndex* index, IdCounters* counters);
bool LoadMarkTable(CADOInterface* db, EMapIndex* index, IdCounters* counters);
bool SaveSceneTable(CADOInterface* db, const EMapIndex& index);
bool SaveMarkTable(CADOInterface* db, const EMapIndex& index);
// Empties both tables and the index's scene and mark lists (counters stay).
bool ClearEMapTables(CADOInterface* db, EMapIndex* index);

}  // namespace palomer
