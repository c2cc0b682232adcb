// A table brought to the rows it should hold by writing only what differs:
// a row still wanted keeps its place and is updated in the columns that
// changed, a new row is added, a row no longer wanted is deleted, and a
// table that already holds the rows is not written at all. Rows are matched
// by a key column, in table order, and the table's order (its rows' rowids)
// follows the wanted list's. A large column (a picture) is compared by its
// length, and by its bytes only when the lengths agree: taken from the
// record of what the same caller wrote last (WrittenRows) where the row
// still stands as it was written, else read from the table.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class QSqlQuery;

namespace palomer {

// A table as the sync sees it; each wanted row holds one value per column,
// in `columns`' order (an invalid QVariant is NULL).
struct TableLayout {
  QString table;
  QStringList columns;
  int key = 0;                   // the column a wanted row is matched by
  bool key_ignores_case = false;  // a text key compared as the database's NOCASE (ASCII letters)
  int large = -1;                // a column of large values, or -1
};

// What a sync wrote.
struct RowChanges {
  int updated = 0;
  int inserted = 0;
  int deleted = 0;
  bool Any() const { return updated + inserted + deleted > 0; }
  bool operator==(const RowChanges&) const = default;
};

// What one caller wrote into one table by its rowids: a later sync of that
// table compares its large values with it instead of reading them back. It
// holds only what a committed transaction wrote, or what the table was read
// to hold; anything else forgets it.
class WrittenRows {
 public:
  // The table was read to hold `rows` (by rowid, as a sync's wanted rows
  // are laid out), and nothing was written since: the record from now on,
  // so that the first sync of a run does not read back what was just read.
  // A row that the table no longer holds as given is read back as ever.
  void Read(std::map<qint64, QVariantList> rows);
  // The transaction that held the last sync committed: what it wrote is
  // the record from now on.
  void Committed();
  // It did not (or its end is unknown): the next sync reads the table.
  void Forget();

  // What the sync reads and fills, under the record's lock.
  struct Access {
    std::map<qint64, QVariantList> rows;     // as committed
    std::map<qint64, QVariantList> pending;  // as the last sync left the table
  };

 private:
  friend bool SyncTableRows(QSqlQuery& q, const TableLayout& layout, const std::vector<QVariantList>& rows,
                            WrittenRows* written, RowChanges* changes, std::string* error);
  std::mutex mutex_;
  Access access_;
};

// Within the caller's transaction on `q`'s connection: brings `layout`'s
// table to `rows` (see above), noting what it wrote in `written` (pending
// until Committed) and counting it in `changes` (both optional). False when
// a row does not fit the layout (nothing written) or the database refused a
// statement, with `error` (when given) set to why; the caller rolls back.
bool SyncTableRows(QSqlQuery& q, const TableLayout& layout, const std::vector<QVariantList>& rows,
                   WrittenRows* written = nullptr, RowChanges* changes = nullptr, std::string* error = nullptr);

}  // namespace palomer
