/*
 * Moves the map's scenes and marks between the index and their two database tables. Loading
 * appends the rows to the index and raises the key counters to the highest key met. Saving first
 * turns the index into plain rows with TableRowsOf, so the writing itself needs no access to the
 * index and can run on another thread. SaveRows then brings the tables to those rows in one
 * transaction. An EMapTablesWritten, filled by a load and kept up by the saves, carries the known
 * table contents from one save to the next.
 */
#include "core/emap/emap_tables.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "base_services/ado_interface.h"
#include "core/device_tree/device_list_file.h"
#include "core/emap/emap_index.h"
#include "base_services/le_bytes.h"
#include "base_services/table_sync.h"

namespace palomer {

// What the tables are known to hold, one record per table. It is trusted only after a complete
// read or a commit; a failed save makes it forget.
struct EMapTablesWritten {
  WrittenRows scenes;
  WrittenRows marks;
};

// The struct is complete only here, so holders elsewhere create it through this call and keep just
// the pointer.
std::shared_ptr<EMapTablesWritten> NewEMapTablesWritten() { return std::make_shared<EMapTablesWritten>(); }

namespace {

bool Usable(CADOInterface* db) { return db && db->IsOpen(); }

// NULL and missing values read as 0 / empty.
std::int32_t Int(const QSqlQuery& q, const char* column) {
  // Read as 64 bits and cut to 32, so 4294967297 becomes 1.
  return static_cast<std::int32_t>(q.value(QString::fromLatin1(column)).toLongLong());
}
std::string Text(const QSqlQuery& q, const char* column) {
  return q.value(QString::fromLatin1(column)).toString().toStdString();
}

// strnlen stops at the field's size, so a text that fills all its bytes without a terminator is
// not read past the end.
QString Str(const char* field, std::size_t n) { return QString::fromStdString(std::string(field, strnlen(field, n))); }

// Runs `work` in one transaction: committed when it succeeds, rolled back
// otherwise, with `error` (when given) set to why.
template <typename Work>
bool InTransaction(CADOInterface* db, Work work, std::string* error = nullptr) {
  if (!Usable(db)) {
    if (error) *error = "the database is not open";
    return false;
  }
  QSqlDatabase c = db->GetConnection();
  QSqlError refused;
  if (!BeginWriting(c, &refused)) {
    if (error) *error = DatabaseReason(refused);
    return false;
  }
  std::string why;
  {
    // The query lives in this block only, so its statement is released before the rollback below.
    QSqlQuery q(c);
    // Failed work has already set `why`; it falls through to the rollback, as a failed commit
    // does.
    if (!work(q, &why)) {
    } else if (!c.commit()) {
      why = DatabaseReason(c.lastError());
    } else {
      return true;
    }
  }
  c.rollback();
  if (error) *error = why;
  return false;
}

// A table name cannot be bound as a parameter, so it goes into the statement's text; the callers
// pass fixed names.
bool DeleteRows(QSqlQuery& q, const char* table, std::string* why) {
  if (q.exec(QStringLiteral("DELETE FROM \"%1\"").arg(QString::fromLatin1(table)))) return true;
  *why = DatabaseReason(q.lastError());
  return false;
}

// The tables as the rows of TableRowsOf hold them, a picture as its own
// large column.
const TableLayout kSceneLayout{QStringLiteral("SceneInfo"),
                               {QStringLiteral("TYPE"), QStringLiteral("KEY"), QStringLiteral("INDEX_KEY"),
                                QStringLiteral("NAME"), QStringLiteral("REMARK"), QStringLiteral("BMP_OLE")},
                               1, false, 5};
// The columns stand in the order in which TableRowsOf lists a mark's values; a change to one needs
// the same change in the other.
const TableLayout kMarkLayout{QStringLiteral("EmapChnlInfo"),
                              {QStringLiteral("KEY"), QStringLiteral("INDEX_KEY"), QStringLiteral("CHNL_KEY"),
                               QStringLiteral("X_POS"), QStringLiteral("Y_POS"), QStringLiteral("NAME"),
                               QStringLiteral("REMARK")},
                              0};

// A scene's picture as its row holds it: the bytes its header claims,
// shared with the scene while that is all it holds.
QByteArray PictureBytes(const _SceneInfo& s) {
  const auto length = static_cast<qsizetype>(PictureLength(s.picture));
  return length == s.picture.size() ? s.picture : s.picture.left(length);
}

// Values in kSceneLayout's column order. Loading and saving both build their rows here, so the two
// compare in the same form.
QVariantList SceneRow(const _SceneInfo& s) {
  return {s.TYPE, s.KEY, s.INDEX_KEY, Str(s.NAME, sizeof(s.NAME)), Str(s.REMARK, sizeof(s.REMARK)), PictureBytes(s)};
}

// Brings one table, or both, to `rows` in one transaction; `written` (when
// given) keeps what the commit wrote, or forgets when there was none.
bool SaveRows(CADOInterface* db, const EMapTableRows& rows, bool scenes, bool marks, EMapTablesWritten* written,
              std::string* error) {
  const bool saved = InTransaction(
      db,
      [&](QSqlQuery& q, std::string* why) {
        // A table that was not asked for counts as done. If the scenes fail, the marks are not
        // tried and the transaction rolls back.
        return (!scenes ||
                SyncTableRows(q, kSceneLayout, rows.scenes, written ? &written->scenes : nullptr, nullptr, why)) &&
               (!marks || SyncTableRows(q, kMarkLayout, rows.marks, written ? &written->marks : nullptr, nullptr, why));
      },
      error);
  // Settled only now that the transaction's outcome is known. The calls that save a single table
  // pass no record, so both parts are settled together only for a save of both tables.
  if (written) {
    if (saved) {
      written->scenes.Committed();
      written->marks.Committed();
    } else {
      written->scenes.Forget();
      written->marks.Forget();
    }
  }
  return saved;
}

}  // namespace

bool LoadSceneTable(CADOInterface* db, EMapIndex* index, IdCounters* counters, EMapTablesWritten* read) {
  if (!Usable(db) || !index || !counters) return false;
  QSqlQuery q(db->GetConnection());
  // Rows are read once in order, so Qt need not cache them, pictures included.
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT rowid AS \"ROW_ID\", * FROM \"SceneInfo\""))) return false;
  std::map<qint64, QVariantList> rows;
  while (q.next()) {
    auto s = std::make_unique<_SceneInfo>();
    s->KEY = Int(q, "KEY");
    s->TYPE = Int(q, "TYPE");
    s->INDEX_KEY = Int(q, "INDEX_KEY");
    le::SetText(s->NAME, Text(q, "NAME"));
    le::SetText(s->REMARK, Text(q, "REMARK"));
    QByteArray bmp = q.value(QStringLiteral("BMP_OLE")).toByteArray();
    // A row without picture bytes enters neither the index nor the rows noted for `read`.
    if (bmp.size() < 1) continue;
    s->picture = std::move(bmp);
    // Keys 3 and 7 read from a counter of 0 leave it at 7, and NextSceneKey then gives 8.
    if (s->KEY > counters->scene) counters->scene = s->KEY;
    if (read) rows[q.value(QStringLiteral("ROW_ID")).toLongLong()] = SceneRow(*s);
    index->scenes.push_back(std::move(s));
  }
  // next() returns false at the end and on an error alike. After an error the scenes read so far
  // stay in the index, but `read` is not filled, so a partial read does not pass for the table's
  // contents.
  if (q.lastError().type() != QSqlError::NoError) return false;
  if (read) read->scenes.Read(std::move(rows));
  return true;
}

bool LoadMarkTable(CADOInterface* db, EMapIndex* index, IdCounters* counters) {
  if (!Usable(db) || !index || !counters) return false;
  QSqlQuery q(db->GetConnection());
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT * FROM \"EmapChnlInfo\""))) return false;
  while (q.next()) {
    auto m = std::make_unique<_EmapChnlInfo>();
    m->KEY = Int(q, "KEY");
    m->INDEX_KEY = Int(q, "INDEX_KEY");
    m->CHNL_KEY = Int(q, "CHNL_KEY");
    // Only the low 16 bits are kept: 65537 becomes 1 and -1 becomes 65535.
    m->X_POS = static_cast<std::uint16_t>(Int(q, "X_POS") & 0xFFFF);
    m->Y_POS = static_cast<std::uint16_t>(Int(q, "Y_POS") & 0xFFFF);
    le::SetText(m->NAME, Text(q, "NAME"));
    le::SetText(m->REMARK, Text(q, "REMARK"));
    if (m->KEY > counters->mark) counters->mark = m->KEY;
    // Goes through AddMark so that the mark gets its video record.
    AddMark(*index, std::move(m));
  }
  return q.lastError().type() == QSqlError::NoError;
}

// A snapshot by value, with null entries skipped. EMapServices compares such snapshots to decide
// whether a save is needed.
EMapTableRows TableRowsOf(const EMapIndex& index) {
  EMapTableRows rows;
  for (const auto& s : index.scenes) {
    if (!s) continue;
    rows.scenes.push_back(SceneRow(*s));
  }
  for (const auto& m : index.marks) {
    if (!m) continue;
    rows.marks.push_back({m->KEY, m->INDEX_KEY, m->CHNL_KEY, static_cast<int>(m->X_POS), static_cast<int>(m->Y_POS),
                          Str(m->NAME, sizeof(m->NAME)), Str(m->REMARK, sizeof(m->REMARK))});
  }
  return rows;
}

bool SaveSceneTable(CADOInterface* db, const EMapIndex& index) {
  return SaveRows(db, TableRowsOf(index), true, false, nullptr, nullptr);
}

bool SaveMarkTable(CADOInterface* db, const EMapIndex& index) {
  return SaveRows(db, TableRowsOf(index), false, true, nullptr, nullptr);
}

bool SaveEMapTables(CADOInterface* db, const EMapIndex& index, std::string* error) {
  return SaveEMapTableRows(db, TableRowsOf(index), error);
}

bool SaveEMapTableRows(CADOInterface* db, const EMapTableRows& rows, std::string* error, EMapTablesWritten* written) {
  return SaveRows(db, rows, true, true, written, error);
}

// The index is emptied even when the database is null or refuses, so false does not mean that the
// map was kept. EMapServices relies on this: it passes a null database to empty the index at once
// and lets the writer bring the tables after it.
bool ClearEMapTables(CADOInterface* db, EMapIndex* index) {
  const bool ok = InTransaction(db, [](QSqlQuery& q, std::string* why) {
    return DeleteRows(q, "SceneInfo", why) && DeleteRows(q, "EmapChnlInfo", why);
  });
  if (!index) return false;
  // The windows close before the marks they show go.
  CloseMapVideos(*index);
  // The video records go before the marks because they hold plain pointers to them.
  index->videos.clear();
  index->marks.clear();
  index->scenes.clear();
  return ok;
}

}  // namespace palomer
