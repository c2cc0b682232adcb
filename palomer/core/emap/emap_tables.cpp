#include "core/emap/emap_tables.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <string>

#include "base_services/ado_interface.h"
#include "core/device_tree/device_list_file.h"
#include "core/emap/emap_index.h"
#include "base_services/le_bytes.h"

namespace palomer {
namespace {

bool Usable(CADOInterface* db) { return db && db->IsOpen(); }

// NULL and missing values read as 0 / empty.
std::int32_t Int(const QSqlQuery& q, const char* column) {
  return static_cast<std::int32_t>(q.value(QString::fromLatin1(column)).toLongLong());
}
std::string Text(const QSqlQuery& q, const char* column) {
  return q.value(QString::fromLatin1(column)).toString().toStdString();
}

QString Str(const char* field, std::size_t n) { return QString::fromStdString(std::string(field, strnlen(field, n))); }

// The database's own words for an error, else the driver's.
std::string Reason(const QSqlError& e) {
  const QString words = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
  return words.isEmpty() ? std::string("unknown database error") : words.toStdString();
}

// Runs `work` in one transaction: committed when it succeeds, rolled back
// otherwise, with `error` (when given) set to why.
template <typename Work>
bool InTransaction(CADOInterface* db, Work work, std::string* error = nullptr) {
  if (!Usable(db)) {
    if (error) *error = "the database is not open";
    return false;
  }
  QSqlDatabase c = db->GetConnection();
  if (!c.transaction()) {
    if (error) *error = Reason(c.lastError());
    return false;
  }
  QSqlQuery q(c);
  QSqlError failed;
  if (!work(q))
    failed = q.lastError();
  else if (!c.commit())
    failed = c.lastError();
  else
    return true;
  c.rollback();
  if (error) *error = Reason(failed);
  return false;
}

bool DeleteRows(QSqlQuery& q, const char* table) {
  return q.exec(QStringLiteral("DELETE FROM \"%1\"").arg(QString::fromLatin1(table)));
}

// Replaces a table's rows by one row of `columns` per entry of `rows`.
bool WriteRows(QSqlQuery& q, const char* table, const QString& columns, const std::vector<QVariantList>& rows) {
  if (!DeleteRows(q, table)) return false;
  QString marks = QStringLiteral("?");
  for (qsizetype i = columns.count(QLatin1Char(',')); i > 0; --i) marks += QStringLiteral(", ?");
  if (!q.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(QString::fromLatin1(table), columns, marks)))
    return false;
  for (const QVariantList& row : rows) {
    for (const QVariant& value : row) q.addBindValue(value);
    if (!q.exec()) return false;
  }
  return true;
}

const QString kSceneColumns = QStringLiteral(R"("TYPE", "KEY", "INDEX_KEY", "NAME", "REMARK", "BMP_OLE")");
const QString kMarkColumns = QStringLiteral(R"("KEY", "INDEX_KEY", "CHNL_KEY", "X_POS", "Y_POS", "NAME", "REMARK")");

bool WriteScenes(QSqlQuery& q, const EMapTableRows& rows) {
  return WriteRows(q, "SceneInfo", kSceneColumns, rows.scenes);
}
bool WriteMarks(QSqlQuery& q, const EMapTableRows& rows) {
  return WriteRows(q, "EmapChnlInfo", kMarkColumns, rows.marks);
}

}  // namespace

bool LoadSceneTable(CADOInterface* db, EMapIndex* index, IdCounters* counters) {
  if (!Usable(db) || !index || !counters) return false;
  QSqlQuery q(db->GetConnection());
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT * FROM \"SceneInfo\""))) return false;
  while (q.next()) {
    auto s = std::make_unique<_SceneInfo>();
    s->KEY = Int(q, "KEY");
    s->TYPE = Int(q, "TYPE");
    s->INDEX_KEY = Int(q, "INDEX_KEY");
    le::SetText(s->NAME, Text(q, "NAME"));
    le::SetText(s->REMARK, Text(q, "REMARK"));
    const QByteArray bmp = q.value(QStringLiteral("BMP_OLE")).toByteArray();
    if (bmp.size() < 1) continue;
    s->picture.assign(bmp.begin(), bmp.end());
    if (s->KEY > counters->scene) counters->scene = s->KEY;
    index->scenes.push_back(std::move(s));
  }
  return q.lastError().type() == QSqlError::NoError;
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
    m->X_POS = static_cast<std::uint16_t>(Int(q, "X_POS") & 0xFFFF);
    m->Y_POS = static_cast<std::uint16_t>(Int(q, "Y_POS") & 0xFFFF);
    le::SetText(m->NAME, Text(q, "NAME"));
    le::SetText(m->REMARK, Text(q, "REMARK"));
    if (m->KEY > counters->mark) counters->mark = m->KEY;
    AddMark(*index, std::move(m));
  }
  return q.lastError().type() == QSqlError::NoError;
}

EMapTableRows TableRowsOf(const EMapIndex& index) {
  EMapTableRows rows;
  for (const auto& s : index.scenes) {
    if (!s) continue;
    rows.scenes.push_back({s->TYPE, s->KEY, s->INDEX_KEY, Str(s->NAME, sizeof(s->NAME)),
                           Str(s->REMARK, sizeof(s->REMARK)),
                           QByteArray(reinterpret_cast<const char*>(s->picture.data()),
                                      static_cast<qsizetype>(PictureLength(s->picture)))});
  }
  for (const auto& m : index.marks) {
    if (!m) continue;
    rows.marks.push_back({m->KEY, m->INDEX_KEY, m->CHNL_KEY, static_cast<int>(m->X_POS), static_cast<int>(m->Y_POS),
                          Str(m->NAME, sizeof(m->NAME)), Str(m->REMARK, sizeof(m->REMARK))});
  }
  return rows;
}

bool SaveSceneTable(CADOInterface* db, const EMapIndex& index) {
  const EMapTableRows rows = TableRowsOf(index);
  return InTransaction(db, [&](QSqlQuery& q) { return WriteScenes(q, rows); });
}

bool SaveMarkTable(CADOInterface* db, const EMapIndex& index) {
  const EMapTableRows rows = TableRowsOf(index);
  return InTransaction(db, [&](QSqlQuery& q) { return WriteMarks(q, rows); });
}

bool SaveEMapTables(CADOInterface* db, const EMapIndex& index, std::string* error) {
  return SaveEMapTableRows(db, TableRowsOf(index), error);
}

bool SaveEMapTableRows(CADOInterface* db, const EMapTableRows& rows, std::string* error) {
  return InTransaction(
      db, [&](QSqlQuery& q) { return WriteScenes(q, rows) && WriteMarks(q, rows); }, error);
}

bool ClearEMapTables(CADOInterface* db, EMapIndex* index) {
  const bool ok = InTransaction(db, [](QSqlQuery& q) { return DeleteRows(q, "SceneInfo") && DeleteRows(q, "EmapChnlInfo"); });
  if (!index) return false;
  // The windows close before the marks they show go.
  CloseMapVideos(*index);
  index->videos.clear();
  index->marks.clear();
  index->scenes.clear();
  return ok;
}

}  // namespace palomer
