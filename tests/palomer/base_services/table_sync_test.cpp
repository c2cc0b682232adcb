#include "base_services/table_sync.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <map>
#include <string>
#include <vector>

#include "base_services/ado_interface.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

// A row of the test's table: a key, a name and a picture of `size` bytes
// `fill`.
struct Row {
  int key = 0;
  QString name;
  char fill = 'a';
  int size = 4000;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* out) {
  *out << "{" << r.key << ", " << r.name.toStdString() << ", " << r.fill << " x" << r.size << "}";
}

const TableLayout kPlans{QStringLiteral("Plans"),
                         {QStringLiteral("KEY"), QStringLiteral("NAME"), QStringLiteral("PIC")}, 0, false, 2};

class TableSync : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Open(palomer::test::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                         "/MapDB.db"));
    ASSERT_TRUE(QSqlQuery(db_.GetConnection()).exec(R"(CREATE TABLE "Plans" ("KEY" INTEGER, "NAME" TEXT, "PIC" BLOB))"));
  }

  // One sync of `rows` in its own transaction, as a save makes it.
  bool Sync(const std::vector<Row>& rows, WrittenRows* written = nullptr, RowChanges* changes = nullptr,
            const TableLayout& layout = kPlans) {
    std::vector<QVariantList> values;
    for (const Row& r : rows) values.push_back({r.key, r.name, QByteArray(r.size, r.fill)});
    QSqlDatabase c = db_.GetConnection();
    EXPECT_TRUE(c.transaction());
    bool ok = false;
    {
      QSqlQuery q(c);
      ok = SyncTableRows(q, layout, values, written, changes, &error_);
    }
    ok = ok && c.commit();
    if (!ok) c.rollback();
    if (written) ok ? written->Committed() : written->Forget();
    return ok;
  }

  // The table's rows by rowid, each picture taken as its fill when all its
  // bytes are one ('?' otherwise).
  std::map<qint64, Row> Table() {
    std::map<qint64, Row> rows;
    QSqlQuery q(db_.GetConnection());
    EXPECT_TRUE(q.exec(R"(SELECT rowid, "KEY", "NAME", "PIC" FROM "Plans")"));
    while (q.next()) {
      const QByteArray pic = q.value(3).toByteArray();
      const char fill = pic.isEmpty() ? '-' : pic[0];
      rows[q.value(0).toLongLong()] = {q.value(1).toInt(), q.value(2).toString(),
                                       pic.count(fill) == pic.size() ? fill : '?', static_cast<int>(pic.size())};
    }
    return rows;
  }
  static std::vector<Row> InOrder(const std::map<qint64, Row>& table) {
    std::vector<Row> rows;
    for (const auto& [rowid, row] : table) rows.push_back(row);
    return rows;
  }
  // The rowid of the table's row of `key` (0 when none).
  static qint64 RowidOf(const std::map<qint64, Row>& table, int key) {
    for (const auto& [rowid, row] : table)
      if (row.key == key) return rowid;
    return 0;
  }
  bool Exec(const QString& sql) { return QSqlQuery(db_.GetConnection()).exec(sql); }

  CADOInterface db_;
  std::string error_;
};

const std::vector<Row> kThree = {{1, "one", 'a'}, {2, "two", 'b'}, {3, "three", 'c'}};

// Each case: the rows the table held, the rows it is to hold, what that
// writes, and the keys whose rows stay where they were (their rowid kept).
struct Case {
  const char* name;
  std::vector<Row> before;
  std::vector<Row> after;
  RowChanges written;
  std::vector<int> kept;
};

const Case kCases[] = {
    {"nothing changed", kThree, kThree, {}, {1, 2, 3}},
    {"a row renamed", kThree, {{1, "one", 'a'}, {2, "deux", 'b'}, {3, "three", 'c'}}, {1, 0, 0}, {1, 2, 3}},
    {"a picture replaced by one of its length",
     kThree, {{1, "one", 'a'}, {2, "two", 'b'}, {3, "three", 'x'}}, {1, 0, 0}, {1, 2, 3}},
    {"a picture replaced by a longer one",
     kThree, {{1, "one", 'a'}, {2, "two", 'b'}, {3, "three", 'c', 4001}}, {1, 0, 0}, {1, 2, 3}},
    {"a row added", kThree, {{1, "one", 'a'}, {2, "two", 'b'}, {3, "three", 'c'}, {4, "four", 'd'}}, {0, 1, 0},
     {1, 2, 3}},
    {"a row deleted", kThree, {{1, "one", 'a'}, {3, "three", 'c'}}, {0, 0, 1}, {1, 3}},
    {"every row deleted", kThree, {}, {0, 0, 3}, {}},
    {"a key given to another row", kThree, {{1, "one", 'a'}, {2, "two", 'b'}, {5, "three", 'c'}}, {0, 1, 1},
     {1, 2}},
    {"the last row put first: the rows it passed are written anew behind it",
     kThree, {{3, "three", 'c'}, {1, "one", 'a'}, {2, "two", 'b'}}, {0, 2, 2}, {3}},
    {"rows of one key matched in order",
     {{7, "first", 'a'}, {7, "second", 'b'}}, {{7, "first", 'a'}, {7, "second", 'z'}}, {1, 0, 0}, {7}},
};

// What each change writes, with the record of the sync before it and
// without one (the pictures then read back from the table): only the rows
// that differ, the rows that stay in their place, and the table ends as
// the rows it is to hold, in their order.
TEST_F(TableSync, WritesOnlyTheRowsThatDifferAndKeepsTheListsOrder) {
  for (const Case& c : kCases) {
    for (const bool recorded : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (recorded ? ", with the record" : ", reading the table"));
      ASSERT_TRUE(Exec(R"(DELETE FROM "Plans")"));
      WrittenRows written;
      ASSERT_TRUE(Sync(c.before, &written)) << error_;
      const auto before = Table();
      RowChanges changes;
      ASSERT_TRUE(Sync(c.after, recorded ? &written : nullptr, &changes)) << error_;
      EXPECT_EQ(changes, c.written) << changes.updated << " updated, " << changes.inserted << " inserted, "
                                    << changes.deleted << " deleted";
      const auto after = Table();
      EXPECT_EQ(InOrder(after), c.after);
      for (int key : c.kept) EXPECT_EQ(RowidOf(after, key), RowidOf(before, key)) << "key " << key;
      // The same rows again write nothing.
      ASSERT_TRUE(Sync(c.after, recorded ? &written : nullptr, &changes)) << error_;
      EXPECT_FALSE(changes.Any());
    }
  }
}

// The record is used only for rows the table still holds as it was written:
// a row another connection changed (its name, and its picture for another
// of the same length) is compared with what the table holds, and written
// back whole.
TEST_F(TableSync, ARowChangedByAnotherSinceTheRecordIsComparedWithTheTable) {
  WrittenRows written;
  ASSERT_TRUE(Sync(kThree, &written)) << error_;
  CADOInterface other;
  ASSERT_TRUE(other.Open(db_.path()));
  QSqlQuery q(other.GetConnection());
  ASSERT_TRUE(q.prepare(R"(UPDATE "Plans" SET "NAME" = 'zwei', "PIC" = ? WHERE "KEY" = 2)"));
  q.addBindValue(QByteArray(4000, 'q'));
  ASSERT_TRUE(q.exec());
  RowChanges changes;
  ASSERT_TRUE(Sync(kThree, &written, &changes)) << error_;
  EXPECT_EQ(changes, (RowChanges{1, 0, 0}));
  EXPECT_EQ(InOrder(Table()), kThree);
}

// A save the database refuses leaves the table as it was and the record
// forgotten; a later save of the rows it is to hold then ends right.
TEST_F(TableSync, AFailedSaveFollowedByALaterOneEndsRight) {
  WrittenRows written;
  ASSERT_TRUE(Sync(kThree, &written)) << error_;
  ASSERT_TRUE(Exec(R"(CREATE TRIGGER no_four BEFORE INSERT ON "Plans" WHEN NEW."KEY" = 4
                      BEGIN SELECT RAISE(ABORT, 'refused'); END)"));
  const std::vector<Row> wanted = {{1, "uno", 'x'}, {3, "three", 'c'}, {4, "four", 'd'}};
  EXPECT_FALSE(Sync(wanted, &written));
  EXPECT_EQ(error_, "refused");
  EXPECT_EQ(InOrder(Table()), kThree);
  ASSERT_TRUE(Exec(R"(DROP TRIGGER no_four)"));
  RowChanges changes;
  ASSERT_TRUE(Sync(wanted, &written, &changes)) << error_;
  EXPECT_EQ(changes, (RowChanges{1, 1, 1}));
  EXPECT_EQ(InOrder(Table()), wanted);
}

// A text key matched as the database's NOCASE matches it: ASCII letters
// in either case are one key (the row updated in place), other letters
// are not folded.
TEST_F(TableSync, ATextKeyIgnoringCaseMatchesAsTheDatabaseDoes) {
  const TableLayout by_name{QStringLiteral("Plans"),
                            {QStringLiteral("NAME"), QStringLiteral("KEY"), QStringLiteral("PIC")}, 0, true, 2};
  ASSERT_TRUE(Exec(R"(INSERT INTO "Plans" ("NAME", "KEY", "PIC") VALUES ('Bob', 1, x'61'), ('Émile', 2, x'61'))"));
  const auto before = Table();
  std::vector<QVariantList> rows = {{QStringLiteral("bob"), 1, QByteArray("a")},
                                    {QStringLiteral("émile"), 2, QByteArray("a")}};
  QSqlDatabase c = db_.GetConnection();
  ASSERT_TRUE(c.transaction());
  RowChanges changes;
  {
    QSqlQuery q(c);
    ASSERT_TRUE(SyncTableRows(q, by_name, rows, nullptr, &changes, &error_)) << error_;
  }
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(changes, (RowChanges{1, 1, 1}));
  const auto after = Table();
  EXPECT_EQ(RowidOf(after, 1), RowidOf(before, 1));
  EXPECT_EQ(after.at(RowidOf(after, 1)).name, QStringLiteral("bob"));
  EXPECT_EQ(after.at(RowidOf(after, 2)).name, QStringLiteral("émile"));
}

// Rows that do not fit the layout are refused before anything is written.
TEST_F(TableSync, RowsThatDoNotFitTheLayoutWriteNothing) {
  ASSERT_TRUE(Sync(kThree));
  std::vector<QVariantList> rows = {{1, QStringLiteral("one")}};
  QSqlDatabase c = db_.GetConnection();
  ASSERT_TRUE(c.transaction());
  {
    QSqlQuery q(c);
    EXPECT_FALSE(SyncTableRows(q, kPlans, rows, nullptr, nullptr, &error_));
    EXPECT_EQ(error_, "a row does not fit the table's columns");
    TableLayout no_table = kPlans;
    no_table.key = 7;
    EXPECT_FALSE(SyncTableRows(q, no_table, {}, nullptr, nullptr, nullptr));
  }
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(InOrder(Table()), kThree);
}

}  // namespace
}  // namespace palomer
