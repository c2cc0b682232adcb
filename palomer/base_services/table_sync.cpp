#include "base_services/table_sync.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <deque>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base_services/ado_interface.h"

namespace palomer {
namespace {

QString Quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

bool IsInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

// A wanted value as the database gets it: what the driver binds as NULL
// (a null text or byte array too) becomes the invalid QVariant.
QVariant AsBound(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QVariant();
  if (v.typeId() == QMetaType::QString && v.toString().isNull()) return QVariant();
  if (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull()) return QVariant();
  return v;
}

// NULL equals only NULL, integers compare by value whatever their width,
// everything else by its type and value.
bool SameValue(const QVariant& stored, const QVariant& wanted) {
  if (!stored.isValid() || !wanted.isValid()) return stored.isValid() == wanted.isValid();
  const bool a = IsInteger(stored);
  const bool b = IsInteger(wanted);
  if (a || b) return a && b && stored.toLongLong() == wanted.toLongLong();
  return stored.typeId() == wanted.typeId() && stored == wanted;
}

// The key a row is matched by: its kind and value, a text folded as the
// database's NOCASE folds it (ASCII letters only) when asked.
QString KeyOf(const QVariant& v, bool ignore_case) {
  if (!v.isValid()) return QStringLiteral("n");
  if (IsInteger(v)) return QStringLiteral("i") + QString::number(v.toLongLong());
  QString text = v.toString();
  if (ignore_case)
    for (QChar& c : text)
      if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
  return QStringLiteral("t") + text;
}

// A row as the table holds it: the large column as its length.
struct StoredRow {
  qint64 rowid = 0;
  QVariantList values;
};

class Sync {
 public:
  Sync(QSqlQuery& q, const TableLayout& layout, WrittenRows::Access& access, RowChanges& changes)
      : q_(q), layout_(layout), access_(access), changes_(changes) {}

  bool ReadStored() {
    QStringList select{QStringLiteral("rowid")};
    for (int c = 0; c < layout_.columns.size(); ++c)
      select << (c == layout_.large ? QStringLiteral("length(%1)").arg(Quoted(layout_.columns[c]))
                                    : Quoted(layout_.columns[c]));
    if (!q_.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(select.join(QStringLiteral(", ")),
                                                                        Quoted(layout_.table))))
      return false;
    while (q_.next()) {
      StoredRow row;
      row.rowid = q_.value(0).toLongLong();
      for (int c = 0; c < layout_.columns.size(); ++c)
        row.values.push_back(q_.isNull(c + 1) ? QVariant() : q_.value(c + 1));
      stored_.push_back(std::move(row));
    }
    q_.finish();
    return q_.lastError().type() == QSqlError::NoError;
  }

  bool Apply(const std::vector<QVariantList>& wanted) {
    // Each wanted row takes the first stored row of its key not yet taken.
    std::unordered_map<QString, std::deque<std::size_t>> by_key;
    for (std::size_t s = 0; s < stored_.size(); ++s)
      by_key[KeyOf(stored_[s].values[layout_.key], layout_.key_ignores_case)].push_back(s);
    std::vector<long long> match(wanted.size(), -1);
    std::vector<bool> taken(stored_.size(), false);
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      auto it = by_key.find(KeyOf(AsBound(wanted[w][layout_.key]), layout_.key_ignores_case));
      if (it == by_key.end() || it->second.empty()) continue;
      match[w] = static_cast<long long>(it->second.front());
      taken[it->second.front()] = true;
      it->second.pop_front();
    }
    // Rows no longer wanted go first, so that a unique key they held is
    // free for the rows added.
    for (std::size_t s = 0; s < stored_.size(); ++s)
      if (!taken[s] && !Delete(stored_[s].rowid)) return false;
    // A row stays where it is while the list's order allows; one the list
    // puts before a row it already passed is written anew at the end.
    qint64 last = std::numeric_limits<qint64>::min();
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      if (match[w] >= 0) {
        const StoredRow& s = stored_[static_cast<std::size_t>(match[w])];
        if (s.rowid > last) {
          if (!Update(s, wanted[w])) return false;
          access_.pending[s.rowid] = wanted[w];
          last = s.rowid;
          continue;
        }
        if (!Delete(s.rowid)) return false;
      }
      qint64 rowid = 0;
      if (!Insert(wanted[w], &rowid)) return false;
      access_.pending[rowid] = wanted[w];
      last = rowid;
    }
    return true;
  }

 private:
  bool Delete(qint64 rowid) {
    if (!q_.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Quoted(layout_.table)))) return false;
    q_.addBindValue(rowid);
    if (!q_.exec()) return false;
    ++changes_.deleted;
    return true;
  }

  bool Insert(const QVariantList& row, qint64* rowid) {
    QStringList columns, marks;
    for (const QString& c : layout_.columns) {
      columns << Quoted(c);
      marks << QStringLiteral("?");
    }
    if (!q_.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(Quoted(layout_.table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
      return false;
    for (const QVariant& v : row) q_.addBindValue(v);
    if (!q_.exec()) return false;
    *rowid = q_.lastInsertId().toLongLong();
    ++changes_.inserted;
    return true;
  }

  // Writes the columns of `wanted` that differ from `stored`, if any.
  bool Update(const StoredRow& stored, const QVariantList& wanted) {
    QStringList sets;
    QVariantList values;
    for (int c = 0; c < layout_.columns.size(); ++c) {
      bool same = false;
      if (c != layout_.large) {
        same = SameValue(stored.values[c], AsBound(wanted[c]));
      } else if (!LargeSame(stored, wanted[c], &same)) {
        return false;
      }
      if (same) continue;
      sets << Quoted(layout_.columns[c]) + QStringLiteral(" = ?");
      values << wanted[c];
    }
    if (sets.isEmpty()) return true;
    if (!q_.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                        .arg(Quoted(layout_.table), sets.join(QStringLiteral(", ")))))
      return false;
    for (const QVariant& v : values) q_.addBindValue(v);
    q_.addBindValue(stored.rowid);
    if (!q_.exec()) return false;
    ++changes_.updated;
    return true;
  }

  // Whether the large value `wanted` equals the one `stored` holds (known
  // there by its length): by length, then by bytes from the record or the
  // table. False when the table could not be read.
  bool LargeSame(const StoredRow& stored, const QVariant& wanted_value, bool* same) {
    const QVariant wanted = AsBound(wanted_value);
    const QVariant& length = stored.values[layout_.large];
    if (!wanted.isValid() || !length.isValid()) {
      *same = wanted.isValid() == length.isValid();
      return true;
    }
    const QByteArray bytes = wanted.toByteArray();
    if (length.toLongLong() != bytes.size()) {
      *same = false;
      return true;
    }
    if (const QVariantList* written = WrittenAsStored(stored)) {
      *same = (*written)[layout_.large].toByteArray() == bytes;
      return true;
    }
    if (!q_.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                        .arg(Quoted(layout_.columns[layout_.large]), Quoted(layout_.table))))
      return false;
    q_.addBindValue(stored.rowid);
    if (!q_.exec()) return false;
    *same = q_.next() && q_.value(0).toByteArray() == bytes;
    q_.finish();
    return q_.lastError().type() == QSqlError::NoError;
  }

  // The record's row of `stored`'s rowid when the table still holds it as
  // written (every column, the large one by its length); else null.
  const QVariantList* WrittenAsStored(const StoredRow& stored) const {
    const auto it = access_.rows.find(stored.rowid);
    if (it == access_.rows.end() || it->second.size() != stored.values.size()) return nullptr;
    for (int c = 0; c < stored.values.size(); ++c) {
      const QVariant written = AsBound(it->second[c]);
      if (c == layout_.large) {
        if (!written.isValid() || !stored.values[c].isValid() ||
            written.toByteArray().size() != stored.values[c].toLongLong())
          return nullptr;
      } else if (!SameValue(stored.values[c], written)) {
        return nullptr;
      }
    }
    return &it->second;
  }

  QSqlQuery& q_;
  const TableLayout& layout_;
  WrittenRows::Access& access_;
  RowChanges& changes_;
  std::vector<StoredRow> stored_;
};

bool Fits(const TableLayout& layout, const std::vector<QVariantList>& rows) {
  const int width = static_cast<int>(layout.columns.size());
  if (layout.table.isEmpty() || width == 0 || layout.key < 0 || layout.key >= width || layout.large >= width ||
      layout.key == layout.large)
    return false;
  for (const QVariantList& row : rows)
    if (row.size() != width) return false;
  return true;
}

}  // namespace

void WrittenRows::Committed() {
  const std::lock_guard lock(mutex_);
  access_.rows = std::move(access_.pending);
  access_.pending.clear();
}

void WrittenRows::Read(std::map<qint64, QVariantList> rows) {
  const std::lock_guard lock(mutex_);
  access_.rows = std::move(rows);
  access_.pending.clear();
}

void WrittenRows::Forget() {
  const std::lock_guard lock(mutex_);
  access_.rows.clear();
  access_.pending.clear();
}

bool SyncTableRows(QSqlQuery& q, const TableLayout& layout, const std::vector<QVariantList>& rows,
                   WrittenRows* written, RowChanges* changes, std::string* error) {
  if (!Fits(layout, rows)) {
    if (error) *error = "a row does not fit the table's columns";
    return false;
  }
  WrittenRows none;
  WrittenRows& record = written ? *written : none;
  const std::lock_guard lock(record.mutex_);
  record.access_.pending.clear();
  RowChanges counted;
  Sync sync(q, layout, record.access_, counted);
  const bool ok = sync.ReadStored() && sync.Apply(rows);
  if (changes) *changes = counted;
  if (!ok && error) *error = DatabaseReason(q.lastError());
  return ok;
}

}  // namespace palomer
