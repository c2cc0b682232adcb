#include "core/emap/emap_tables.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <cstring>

#include "core/base/ado_interface.h"
#include "core/device_tree/device_list_file.h"
#include "core/emap/emap_index.h"
#include "core/base/le_bytes.h"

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

// Runs `fill` between a delete of every row and the commit; rolls back on error.
template <typename Fill>
bool Rewrite(CADOInterface* db, const char* table, Fill fill) {
  if (!Usable(db)) return false;
  QSqlDatabase c = db->GetConnection();
  if (!c.transaction()) return false;
  QSqlQuery q(c);
  bool ok = q.exec(QStringLiteral("DELETE FROM \"%1\"").arg(QString::fromLatin1(table))) && fill(q);
  if (ok) ok = c.commit();
  if (!ok) c.rollback();
  return ok;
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

bool SaveSceneTable(CADOInterface* db, const EMapIndex& index) {
  return Rewrite(db, "SceneInfo", [&](QSqlQuery& q) {
    if (!q.prepare(QStringLiteral(R"(INSERT INTO "SceneInfo" ("TYPE", "KEY", "INDEX_KEY", "NAME", "REMARK",
                                     "BMP_OLE") VALUES (?, ?, ?, ?, ?, ?))")))
      return false;
    for (const auto& s : index.scenes) {
      if (!s) continue;
      q.addBindValue(s->TYPE);
      q.addBindValue(s->KEY);
      q.addBindValue(s->INDEX_KEY);
      q.addBindValue(Str(s->NAME, sizeof(s->NAME)));
      q.addBindValue(Str(s->REMARK, sizeof(s->REMARK)));
      q.addBindValue(QByteArray(reinterpret_cast<const char*>(s->picture.data()),
                                static_cast<qsizetype>(PictureLength(s->picture))));
      if (!q.exec()) return false;
    }
    return true;
  });
}

bool SaveMarkTable(CADOInterface* db, const EMapIndex& index) {
  return Rewrite(db, "EmapChnlInfo", [&](QSqlQuery& q) {
    if (!q.prepare(QStringLiteral(R"(INSERT INTO "EmapChnlInfo" ("KEY", "INDEX_KEY", "CHNL_KEY", "X_POS",
                                     "Y_POS", "NAME", "REMARK") VALUES (?, ?, ?, ?, ?, ?, ?))")))
      return false;
    for (const auto& m : index.marks) {
      if (!m) continue;
      q.addBindValue(m->KEY);
      q.addBindValue(m->INDEX_KEY);
      q.addBindValue(m->CHNL_KEY);
      q.addBindValue(static_cast<int>(m->X_POS));
      q.addBindValue(static_cast<int>(m->Y_POS));
      q.addBindValue(Str(m->NAME, sizeof(m->NAME)));
      q.addBindValue(Str(m->REMARK, sizeof(m->REMARK)));
      if (!q.exec()) return false;
    }
    return true;
  });
}

bool ClearEMapTables(CADOInterface* db, EMapIndex* index) {
  bool ok = Rewrite(db, "SceneInfo", [](QSqlQuery&) { return true; });
  ok = Rewrite(db, "EmapChnlInfo", [](QSqlQuery&) { return true; }) && ok;
  if (!index) return false;
  // The windows close before the marks they show go.
  CloseMapVideos(*index);
  index->videos.clear();
  index->marks.clear();
  index->scenes.clear();
  return ok;
}

}  // namespace palomer
