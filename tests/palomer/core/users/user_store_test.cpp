/*
 * Checks the password hashing and the user table built on it: PBKDF2 against a published vector
 * and OpenSSL, then adding, checking, changing and replacing users in a database in a scratch
 * folder. Several tests act through the store and then look beneath it with plain SQL on the same
 * connection, to see the stored passwords, the row ids or the number of rows written. The database
 * has to be open before the store can do anything; the last test shows what the calls return when
 * it is not.
 */
#include <openssl/evp.h>

#include <QSqlQuery>
#include <cstring>
#include <QVariant>
#include <gtest/gtest.h>

#include "base_services/ado_interface.h"
#include "core/users/password_hash.h"
#include "core/users/user_store.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

constexpr int kFast = 1000;  // few iterations keep the tests quick

class Users : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Open(palomer::test::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                         "/MapDB.db"));
  }
  // Reads the column past the store, so the test sees what really lies in the table.
  std::vector<std::string> StoredPasswords() {
    QSqlQuery q(db_.GetConnection());
    // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which a function with a
    // result cannot do.
    EXPECT_TRUE(q.exec(R"(SELECT "PASSWORD" FROM "UserList")"));
    std::vector<std::string> out;
    while (q.next()) out.push_back(q.value(0).toString().toStdString());
    return out;
  }
  // The store keeps a pointer to this object, so it has to be declared first and destroyed last.
  CADOInterface db_;
  UserStore store_{&db_, kFast};
};

TEST(PasswordHash, Pbkdf2MatchesOpenSslAndTheKnownVector) {
  // The published vector: "passwd", salt "salt", one iteration.
  unsigned char out[32];
  const auto* salt = reinterpret_cast<const unsigned char*>("salt");
  ASSERT_TRUE(Pbkdf2Sha256("passwd", salt, 4, 1, out));
  const unsigned char expect[8] = {0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f};
  // The first eight of the 32 bytes are enough to notice a wrong result; whole outputs are
  // compared below.
  EXPECT_EQ(0, std::memcmp(out, expect, sizeof(expect)));
  // And the library's own implementation, for keys short and longer than a block.
  for (const std::string& key : {std::string(), std::string("Password"), std::string(100, 'k')}) {
    // HMAC hashes a key longer than SHA-256's 64-byte block before using it, so the 100-byte key
    // takes another path than those of 0 and 8 bytes. Two iterations are the fewest in which one
    // round's result is combined with the next.
    for (int iterations : {1, 2, 1000}) {
      unsigned char mine[32], theirs[32];
      ASSERT_TRUE(Pbkdf2Sha256(key, salt, 4, iterations, mine));
      ASSERT_EQ(PKCS5_PBKDF2_HMAC(key.data(), static_cast<int>(key.size()), salt, 4, iterations, EVP_sha256(), 32,
                                  theirs),
                1);
      EXPECT_EQ(0, std::memcmp(mine, theirs, 32)) << key.size() << " / " << iterations;
    }
  }
  // Zero iterations are an error, not taken as one.
  EXPECT_FALSE(Pbkdf2Sha256("x", salt, 4, 0, out));
}

TEST(PasswordHash, VerifiesOnlyItsOwnPassword) {
  const std::string h = HashPassword("s3cret'", kFast);
  // Finding the prefix at position 0 means that the text starts with it. The iteration count is
  // stored in the hash because VerifyPassword is given no count of its own.
  EXPECT_EQ(h.rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(VerifyPassword("s3cret'", h));
  EXPECT_FALSE(VerifyPassword("S3cret'", h));
  EXPECT_FALSE(VerifyPassword("", h));
  // The same password gives another text each time, so two hashes cannot be compared to see
  // whether their passwords agree; that takes VerifyPassword.
  EXPECT_NE(HashPassword("s3cret'", kFast), h);  // salted
  // Damaged or foreign texts are a plain false. Among them are the clear password itself, which
  // does not log in even when typed exactly, an empty count, another scheme, and a count too large
  // for a 32-bit int.
  for (const char* bad : {"", "s3cret'", "pbkdf2-sha256$1000$abc$def", "pbkdf2-sha256$$AAAA$AAAA",
                          "md5$1$AAAAAAAAAAAAAAAAAAAAAA==$AAAA", "pbkdf2-sha256$99999999999$x$y"})
    EXPECT_FALSE(VerifyPassword("s3cret'", bad)) << bad;
}

TEST_F(Users, FirstStartAdminPasswordThenLogin) {
  EXPECT_TRUE(store_.AdminNeedsPassword());
  EXPECT_FALSE(store_.CheckUser("Admin", ""));  // an empty stored password never logs in
  EXPECT_FALSE(store_.SetFirstAdminPassword(""));
  ASSERT_TRUE(store_.SetFirstAdminPassword("first pw"));
  EXPECT_FALSE(store_.AdminNeedsPassword());
  EXPECT_FALSE(store_.SetFirstAdminPassword("again"));  // only once
  const auto u = store_.CheckUser("aDMIN", "first pw");  // another letter case logs in
  ASSERT_TRUE(u);
  EXPECT_STREQ(u->USERNAME, "aDMIN");  // as typed
  EXPECT_EQ(u->AUTH, 0x3FF);
  EXPECT_EQ(u->TYPE, 0);
  EXPECT_STREQ(u->PASSWORD, "");  // the clear password is not kept
  EXPECT_FALSE(store_.CheckUser("Admin", "First pw"));
  EXPECT_FALSE(store_.CheckUser("Admin", "wrong"));
  EXPECT_FALSE(store_.CheckUser("Nobody", "first pw"));
  EXPECT_FALSE(store_.CheckUser("", "first pw"));
  // Searches for the password anywhere in the stored text, so one kept in the clear beside its
  // hash would be found as well.
  for (const auto& p : StoredPasswords()) EXPECT_EQ(p.find("first pw"), std::string::npos);
}

TEST_F(Users, NamesAreUniqueIgnoringCaseAndQuotesAreData) {
  // Admin's row is there from the start, before it has a password, so its name is already taken.
  EXPECT_EQ(store_.AddUser("ADMIN", "x", 0x2FF, 1), UserStore::AddResult::kExists);
  EXPECT_EQ(store_.AddUser("o'brien", "it's", 0x1, 1), UserStore::AddResult::kAdded);
  EXPECT_EQ(store_.AddUser("O'Brien", "y", 0x1, 1), UserStore::AddResult::kExists);
  // The whole text is the user's name. Built into a statement unescaped, its quotes would end the
  // string early.
  EXPECT_EQ(store_.AddUser("x' OR '1'='1", "z", 0x1, 1), UserStore::AddResult::kAdded);
  EXPECT_TRUE(store_.CheckUser("O'BRIEN", "it's"));
  EXPECT_FALSE(store_.CheckUser("o'brien", "' OR '1'='1"));
  // A raw insert of a duplicate is refused by the table itself.
  QSqlQuery q(db_.GetConnection());
  EXPECT_FALSE(q.exec(R"(INSERT INTO "UserList" ("USERNAME") VALUES ('admin'))"));
}

TEST_F(Users, PasswordChangeTouchesOnlyTheCheckedRow) {
  ASSERT_TRUE(store_.SetFirstAdminPassword("adminpw"));
  ASSERT_EQ(store_.AddUser("op", "oldpw", 0x1, 1), UserStore::AddResult::kAdded);
  // A copy from before the changes, to compare with later: row 0 is Admin, row 1 is op.
  const auto before = *store_.LoadAll();
  EXPECT_EQ(store_.ChangePassword("op", "bad", "new"), UserStore::ChangeResult::kCheckFailed);
  // An unknown name gives the same result as a wrong password, so the caller cannot tell which of
  // the two it was.
  EXPECT_EQ(store_.ChangePassword("ghost", "oldpw", "new"), UserStore::ChangeResult::kCheckFailed);
  EXPECT_EQ(store_.LoadAll()->at(1).password_hash, before[1].password_hash);  // a failed check changes nothing
  EXPECT_EQ(store_.ChangePassword("OP", "oldpw", "n3w'pw"), UserStore::ChangeResult::kChanged);
  EXPECT_FALSE(store_.CheckUser("op", "oldpw"));
  EXPECT_TRUE(store_.CheckUser("op", "n3w'pw"));
  EXPECT_TRUE(store_.CheckUser("Admin", "adminpw"));
  // Hashes are salted, so an equal text shows that Admin's row was not even written again with the
  // same password.
  EXPECT_EQ(store_.LoadAll()->at(0).password_hash, before[0].password_hash);
  // The same password again is accepted.
  EXPECT_EQ(store_.ChangePassword("op", "n3w'pw", "n3w'pw"), UserStore::ChangeResult::kChanged);
}

TEST_F(Users, ReplaceAllIsOneTransaction) {
  ASSERT_TRUE(store_.SetFirstAdminPassword("adminpw"));
  auto users = *store_.LoadAll();
  // ReplaceAll stores the hash as it is given, so the caller has to make it with the store's Hash
  // first.
  users.push_back({"second", store_.Hash("pw2"), 0x2FF, 1});
  ASSERT_TRUE(store_.ReplaceAll(users));
  ASSERT_EQ(store_.LoadAll()->size(), 2u);
  EXPECT_TRUE(store_.CheckUser("second", "pw2"));
  // Two names equal ignoring case: the rewrite fails and the table keeps its rows.
  users.push_back({"SECOND", store_.Hash("pw3"), 0x1, 1});
  // The list now holds Admin, second and SECOND. Only the last collides, but the whole save is
  // refused.
  EXPECT_FALSE(store_.ReplaceAll(users));
  const auto kept = *store_.LoadAll();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].name, "Admin");
  EXPECT_EQ(kept[1].name, "second");
}

// The user management page's save writes only the users that differ: a
// user changed is its row's update, one deleted its row's delete, one
// added a new row; the others keep their rows, and the same users again
// write nothing.
TEST_F(Users, ReplaceAllWritesOnlyTheUsersThatDiffer) {
  ASSERT_TRUE(store_.SetFirstAdminPassword("adminpw"));
  ASSERT_EQ(store_.AddUser("op1", "pw1", 0x1, 1), UserStore::AddResult::kAdded);
  ASSERT_EQ(store_.AddUser("op2", "pw2", 0x1, 1), UserStore::AddResult::kAdded);
  const auto rows = [&] {
    std::vector<std::pair<qlonglong, std::string>> out;
    QSqlQuery q(db_.GetConnection());
    EXPECT_TRUE(q.exec(R"(SELECT rowid, "USERNAME" FROM "UserList" ORDER BY rowid)"));
    while (q.next()) out.emplace_back(q.value(0).toLongLong(), q.value(1).toString().toStdString());
    return out;
  };
  // SQLite's total_changes() counts the rows inserted, updated and deleted on one connection since
  // it was opened. The difference around ReplaceAll is therefore what the save wrote, provided the
  // query uses the store's own connection.
  const auto rows_written = [&](const std::vector<StoredUser>& users) {
    QSqlQuery q(db_.GetConnection());
    EXPECT_TRUE(q.exec("SELECT total_changes()") && q.next());
    const int before = q.value(0).toInt();
    // Ends the select, so that no read is left open on the connection while the store runs its
    // transaction.
    q.finish();
    EXPECT_TRUE(store_.ReplaceAll(users));
    EXPECT_TRUE(q.exec("SELECT total_changes()") && q.next());
    return q.value(0).toInt() - before;
  };
  auto users = *store_.LoadAll();
  const auto before = rows();
  EXPECT_EQ(rows_written(users), 0);
  users[1].auth = 0x3;
  users.erase(users.begin() + 2);
  users.push_back({"op3", store_.Hash("pw3"), 0x1, 1});
  // One update (op1's rights from 0x1 to 0x3), one delete (op2) and one insert (op3) make three.
  // Deleting and writing back the whole table would count six.
  EXPECT_EQ(rows_written(users), 3);
  const auto after = rows();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  // Only the name is compared, since SQLite may give the new row the rowid of the deleted one.
  EXPECT_EQ(after[2].second, "op3");
  EXPECT_EQ(*store_.LoadAll(), users);
  EXPECT_EQ(rows_written(users), 0);
}

TEST(UsersWithoutDatabase, EverythingFailsQuietly) {
  CADOInterface closed;
  UserStore s(&closed, kFast);
  EXPECT_FALSE(s.CheckUser("Admin", "x"));
  EXPECT_EQ(s.ChangePassword("Admin", "x", "y"), UserStore::ChangeResult::kCheckFailed);
  // Without a database this is false as well, so false alone does not prove that Admin has a
  // password.
  EXPECT_FALSE(s.AdminNeedsPassword());
  // No list at all, which differs from a list without users.
  EXPECT_FALSE(s.LoadAll());
  // A store without any database object answers like one whose database is closed.
  UserStore none(nullptr, kFast);
  EXPECT_FALSE(none.CheckUser("Admin", "x"));
}

}  // namespace
}  // namespace palomer
