// The user management page on a real MapDB.db: adds, modifications,
// deletions and refusals with their messages, the protected administrator
// row, passwords kept as hashes, the rewrite at close in page order, and a
// rewrite that fails and leaves the table whole.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "base_services/ado_interface.h"
#include "core/local_setup/user_mgr_page.h"
#include "core/users/user_store.h"
#include "local_setup_fixture.h"

namespace palomer::test {
namespace {

// The operator's texts are their keys, except two that carry a value.
class TextOperator : public FakeOperator {
 public:
  using FakeOperator::FakeOperator;
  // These two keep a %s so that a test can see the user's name put into the message; a bare key
  // would not show it.
  QString GetLangText(std::string_view key) const override {
    if (key == "IDS_USERHAVEEXIST") return QStringLiteral("The user %s already exists.");
    if (key == "IDS_PROMPTDELETEUSER") return QStringLiteral("Delete the user %s?");
    return FakeOperator::GetLangText(key);
  }
};

// A row of UserList as the database holds it, read without the page, so that checks after the page
// is gone do not rest on its own list.
struct Row {
  std::string name, password;
  int auth, type;
};

class UserMgrPageTest : public LocalSetupTest {
 protected:
  // A page opened after this lists three users: Admin at 0, alice at 1 and carol at 2. The tests
  // address Users() by these positions.
  void SetUp() override {
    LocalSetupTest::SetUp();
    ASSERT_TRUE(db_.Open(data_ + "MapDB.db"));
    host_.db = &db_;
    text_op_ = std::make_unique<TextOperator>("Admin", 0x3FF, data_);
    const UserStore store(&db_, 1000);
    ASSERT_EQ(store.AddUser("alice", "pw-a", 0x1, 1), UserStore::AddResult::kAdded);
    ASSERT_EQ(store.AddUser("carol", "pw-c", 0x3, 1), UserStore::AddResult::kAdded);
  }
  std::vector<Row> Table() {
    std::vector<Row> rows;
    QSqlQuery q(db_.GetConnection());
    // For rows inserted one after another the rowid order is the order of insertion, so the result
    // can be compared with the page's order.
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT USERNAME, PASSWORD, AUTH, TYPE FROM UserList ORDER BY rowid")));
    while (q.next())
      rows.push_back({q.value(0).toString().toStdString(), q.value(1).toString().toStdString(), q.value(2).toInt(),
                      q.value(3).toInt()});
    return rows;
  }
  // Selects the row and calls the click handler directly, with no mouse event. The name must match
  // exactly one row; a failed ASSERT leaves only this helper, and the calling test runs on.
  static void Click(CDlgUserMgr& page, const QString& name) {
    auto* list = page.ControlAs<QTreeWidget>(CDlgUserMgr::kUserList);
    const auto found = list->findItems(name, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    list->setCurrentItem(found[0]);
    found[0]->setSelected(true);
    page.OnUserListClick();
  }
  static void Fill(CDlgUserMgr& page, const QString& name, const QString& pw, const QString& again) {
    // The name box is disabled while a user is being modified; the name passed in is then ignored,
    // and callers give an empty one.
    if (page.Control(CDlgUserMgr::kNameEdit)->isEnabled()) page.ControlAs<QLineEdit>(CDlgUserMgr::kNameEdit)->setText(name);
    page.ControlAs<QLineEdit>(CDlgUserMgr::kPasswordEdit)->setText(pw);
    page.ControlAs<QLineEdit>(CDlgUserMgr::kRepeatEdit)->setText(again);
  }
  static bool Enabled(CDlgUserMgr& page, int id) { return page.Control(id)->isEnabled(); }

  CADOInterface db_;
  std::unique_ptr<TextOperator> text_op_;
};

// One page carries all the steps, so each builds on the list the last one left: 3 users at the
// start, 4 after "%s%n", 5 after bob, 4 again after the deletion. The inner scope closes the page
// before the table is read.
TEST_F(UserMgrPageTest, AddsModifiesDeletesAndRefusesWithItsMessages) {
  std::string alice_hash;
  {
    CDlgUserMgr page(*text_op_, host_);
    ASSERT_EQ(page.Users().size(), 3u);
    // Kept to show later that a modification with empty password boxes leaves this very hash in
    // place.
    alice_hash = page.Users()[1].password_hash;
    EXPECT_FALSE(Enabled(page, CDlgUserMgr::kSave));
    EXPECT_FALSE(Enabled(page, CDlgUserMgr::kTypeList));

    struct Case {
      QString name, pw, again;
      QString message;
    };
    const QString long_name(128, QLatin1Char('n'));
    // Names that differ from an existing one only in letter case count as taken. The five letters
    // "äöüßé" make ten bytes in UTF-8, so a check that counted bytes would let them through.
    const Case refusals[] = {
        {"", "x", "x", "IDS_USERANDPWDNOTNULL"},
        {"bob", "", "", "IDS_USERANDPWDNOTNULL"},
        {"bob", "a", "b", "IDS_PWDNOTACCEPT"},
        {"ADMIN", "secret", "secret", "The user ADMIN already exists."},
        {"Alice", "secret", "secret", "The user Alice already exists."},
        {long_name, "secret", "secret", "IDS_MSGUSERFIELDTOOLONG"},
        // Every user's password has at least six characters, as the
        // administrator's (characters, not bytes).
        {"bob", "x", "x", "IDS_PASSWORD_TOO_SHORT"},
        {"bob", "12345", "12345", "IDS_PASSWORD_TOO_SHORT"},
        {"bob", "äöüßé", "äöüßé", "IDS_PASSWORD_TOO_SHORT"},
        {"bob", QString(128, QLatin1Char('p')), QString(128, QLatin1Char('p')), "IDS_MSGUSERFIELDTOOLONG"},
    };
    // Every case starts a fresh add and must end in exactly one message with the list still at
    // three users.
    for (const Case& c : refusals) {
      SCOPED_TRACE(c.name.left(8).toStdString());
      boxes_.Clear();
      page.OnAddUser();
      Fill(page, c.name, c.pw, c.again);
      page.OnSaveUser();
      EXPECT_EQ(boxes_.Texts(), std::vector<QString>{c.message});
      EXPECT_EQ(page.Users().size(), 3u);
    }

    // A name that looks like a format is shown as it stands.
    boxes_.Clear();
    page.OnAddUser();
    Fill(page, "%s%n", "secret", "secret");
    page.OnSaveUser();
    page.OnAddUser();
    Fill(page, "%S%N", "secret", "secret");
    page.OnSaveUser();
    // The first name is added, the second refused because it differs only in case. Its %S and %N
    // must come out unchanged, which they would not if the finished message were read as a format
    // again.
    EXPECT_EQ(boxes_.Texts(), (std::vector<QString>{"IDS_ADDSUCCESS", "The user %S%N already exists."}));

    // A new user: normal, rights 0x2FF, password hashed.
    boxes_.Clear();
    page.OnAddUser();
    // 0x2FF is 767, the value checked in the stored user below: the ten low bits without 0x100.
    EXPECT_EQ(page.RightsFromChecks(), 0x2FF);
    Fill(page, "bob", "secret-b", "secret-b");
    page.OnSaveUser();
    EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_ADDSUCCESS"});
    ASSERT_EQ(page.Users().size(), 5u);
    EXPECT_EQ(page.Users()[4].auth, 767);
    EXPECT_EQ(page.Users()[4].type, 1);

    // The administrator's row, in any letter case, cannot change.
    Click(page, "Admin");
    EXPECT_FALSE(Enabled(page, CDlgUserMgr::kModify));
    EXPECT_FALSE(Enabled(page, CDlgUserMgr::kDelete));
    // Both handlers are called directly, past the disabled buttons, so the protection must hold in
    // the handlers too: the count stays 5 and Save stays disabled.
    page.OnDeleteUser();
    page.OnModifyUser();
    EXPECT_EQ(page.Users().size(), 5u);
    EXPECT_FALSE(Enabled(page, CDlgUserMgr::kSave));

    // Modify alice with empty boxes: the rights change, the password stays.
    Click(page, "alice");
    EXPECT_TRUE(page.ControlAs<QLineEdit>(CDlgUserMgr::kPasswordEdit)->text().isEmpty());
    EXPECT_EQ(page.RightsFromChecks(), 0x1);
    boxes_.Clear();
    page.OnModifyUser();
    EXPECT_FALSE(Enabled(page, CDlgUserMgr::kNameEdit));
    EXPECT_TRUE(Enabled(page, CDlgUserMgr::kPasswordEdit));
    // Stands in for ticking the boxes: 0x1 becomes 0x11, and Save reads the rights back from the
    // checks.
    page.ChecksFromRights(0x11);
    page.OnSaveUser();
    EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_MODIFYSUCCESS"});
    EXPECT_EQ(page.Users()[1].auth, 0x11);
    EXPECT_EQ(page.Users()[1].password_hash, alice_hash);

    // Modify carol: a short password is refused, then a new one taken.
    Click(page, "carol");
    const std::string carol_hash = page.Users()[2].password_hash;
    page.OnModifyUser();
    boxes_.Clear();
    Fill(page, "", "new-c", "new-c");
    page.OnSaveUser();
    EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_PASSWORD_TOO_SHORT"});
    EXPECT_EQ(page.Users()[2].password_hash, carol_hash);
    // The refused save left the modification open, so this second try needs no new OnModifyUser.
    // The new password has exactly six characters, the shortest accepted, though it takes twelve
    // bytes.
    Fill(page, "", "пароль", "пароль");
    page.OnSaveUser();

    // Delete: none chosen, then cancelled, then done.
    page.ControlAs<QTreeWidget>(CDlgUserMgr::kUserList)->clearSelection();
    boxes_.Clear();
    page.OnDeleteUser();
    EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_NOCHOOSEUSER"});
    Click(page, "%s%n");
    boxes_.Clear();
    boxes_.answers = {ui::kIdCancel};
    page.OnDeleteUser();
    EXPECT_EQ(page.Users().size(), 5u);
    // The cancelled deletion kept the row selected, so the second call asks about the same user
    // without another click.
    boxes_.answers = {ui::kIdOk};
    page.OnDeleteUser();
    EXPECT_EQ(boxes_.Texts(),
              (std::vector<QString>{"Delete the user %s%n?", "Delete the user %s%n?", "IDS_DELSUCCESS"}));
    EXPECT_EQ(page.Users().size(), 4u);
    EXPECT_FALSE(Enabled(page, CDlgUserMgr::kDelete));
  }  // the page goes: the table is rewritten

  const std::vector<Row> rows = Table();
  ASSERT_EQ(rows.size(), 4u);
  // bob was at position 4 on the page and moves up to 3 because "%s%n" before him was deleted.
  const char* names[] = {"Admin", "alice", "carol", "bob"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, names[i]);
    // Both strings are parts of plain passwords used above, so finding either would mean a
    // password was stored readable.
    EXPECT_EQ(rows[i].password.find("secret"), std::string::npos);
    EXPECT_EQ(rows[i].password.find("pw-"), std::string::npos);
  }
  EXPECT_EQ(rows[1].auth, 0x11);
  EXPECT_EQ(rows[3].auth, 767);
  EXPECT_EQ(rows[3].type, 1);
  // Checking passwords through a store on the rewritten table shows that the hashes survived the
  // rewrite in a form that still verifies.
  const UserStore store(&db_);
  EXPECT_TRUE(store.CheckUser("alice", "pw-a")) << "an empty box kept the password";
  EXPECT_TRUE(store.CheckUser("carol", "пароль"));
  EXPECT_FALSE(store.CheckUser("carol", "pw-c"));
  EXPECT_TRUE(store.CheckUser("bob", "secret-b"));
}

// The trigger refuses only the name 'bad', which comes last on the page, after three rows that
// insert without trouble. ABORT undoes just the failing statement, so the table stays whole only
// if the earlier steps of the rewrite are undone as well.
TEST_F(UserMgrPageTest, AFailedRewriteIsShownAndTheTableKeepsItsRows) {
  QSqlQuery q(db_.GetConnection());
  ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON UserList WHEN NEW.USERNAME = 'bad' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  const std::vector<Row> before = Table();
  {
    CDlgUserMgr page(*op_, host_);
    page.OnAddUser();
    Fill(page, "bad", "secret", "secret");
    page.OnSaveUser();
    // Drops the messages of the add itself; the one box expected below can then only come from
    // closing the page.
    boxes_.Clear();
  }
  EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_MSGSAVEFAILED"});
  const std::vector<Row> after = Table();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].name, before[i].name);
}

}  // namespace
}  // namespace palomer::test
