// The camera users page against the camera simulator, its administrator
// named "Admin".
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <iterator>

#include "config/ipc_nvr/ipc_user_page.h"
#include "ipc_page_test_base.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using config::CDlgIpcUser;
// Runs the page that edits a camera's eight accounts against a simulated camera, and compares what
// the page shows, says and sends with the records the simulator holds. Each test loads a page,
// fills rows through its edit fields and saves, then reads back the write commands and the stored
// accounts. A page has to be loaded before it is typed into, because loading fills the rows.
// Commands pile up in the simulator for as long as it lives, so a test that saves more than once
// remembers how many writes came before.
constexpr std::uint32_t kSet = 293;

class IpcUserPageTest : public IpcPageTest {
 protected:
  // The capital A matters: the last test logs in as "admin" and expects that to be a different,
  // ordinary account.
  static ipcsim::Options Camera() {
    ipcsim::Options o;
    o.admin_user = "Admin";
    o.admin_password = "adm1n";
    return o;
  }
  // Gives the account numbers, taken from offset 4 of each write, in the order sent. It covers
  // every write so far, so a caller interested in one save has to drop the earlier ones.
  static std::vector<std::uint32_t> WrittenIndexes(const CameraUnderTest& d) {
    std::vector<std::uint32_t> out;
    for (const auto& c : CommandsOf(d, kSet)) out.push_back(U32At(c.request.payload, 4));
    return out;
  }
  // Replaces all three fields, the loaded password included. setText also works on a disabled
  // edit, which lets a case name row 0 although its name field takes no typing.
  static void Type(const CDlgIpcUser& page, int row, const QString& name, const QString& password,
                   const QString& confirm) {
    page.RowAt(row).name->setText(name);
    page.RowAt(row).password->setText(password);
    page.RowAt(row).confirm->setText(confirm);
  }
};

TEST_F(IpcUserPageTest, AdministratorEditsEveryRowAndEachRecordGoesBackWhole) {
  CameraUnderTest camera(Camera());
  camera.sim->SetAccount(3, {"guest", "g3", {}});
  const std::string log = ScratchDir("ipc_user_page") + "/commands.log";
  // Removes a log left by an earlier run, so that the text searched at the end comes from this
  // test.
  std::remove(log.c_str());
  ASSERT_TRUE(camera.sim->SetLogFile(log));
  auto page = Make<CDlgIpcUser>(camera);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(page->RowAt(0).name->text(), "Admin");
  EXPECT_FALSE(page->RowAt(0).name->isEnabled());
  EXPECT_TRUE(page->RowAt(0).password->isEnabled());
  EXPECT_EQ(page->RowAt(3).name->text(), "guest");
  EXPECT_TRUE(page->RowAt(3).name->isEnabled());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(page->RowAt(i).password->echoMode(), QLineEdit::Password) << i;
    EXPECT_EQ(page->RowAt(i).confirm->echoMode(), QLineEdit::Password) << i;
  }
  // Taken before the save, these copies are the base of the expected records: whatever the test
  // did not type must come back byte for byte.
  std::vector<std::vector<std::uint8_t>> before;
  for (int i = 0; i < 8; ++i) before.push_back(camera.sim->UserRecord(i));
  Type(*page, 3, "guest", "s3cr3t", "s3cr3t");
  Type(*page, 5, "door", "d00r55", "d00r55");
  page->SaveButton()->click();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  // All eight accounts are written in ascending order, although only rows 3 and 5 were edited.
  EXPECT_EQ(WrittenIndexes(camera), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (int i = 0; i < 8; ++i) {
    auto expected = before[static_cast<std::size_t>(i)];
    // Clears the whole 32-byte field before copying, so no byte of a longer old value may survive.
    // The name is at 8..39 and the password at 40..71: "s3cr3t" fills 40..45 and leaves 46..71
    // zero.
    auto text = [&](std::size_t at, const std::string& t) {
      std::fill(expected.begin() + static_cast<long>(at), expected.begin() + static_cast<long>(at) + 32, 0);
      std::copy(t.begin(), t.end(), expected.begin() + static_cast<long>(at));
    };
    // Row 3 was typed with the name it already had, so only its password field changes.
    if (i == 3) text(40, "s3cr3t");
    if (i == 5) text(8, "door"), text(40, "d00r55");
    EXPECT_EQ(camera.sim->UserRecord(i), expected) << i;
  }
  // The passwords typed never reach the simulator's log in clear.
  std::ifstream in(log);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(logged.empty());
  for (const std::string hex : {"733363723374", "64303072353535"}) EXPECT_EQ(logged.find(hex), std::string::npos);
}

// Every row is checked before the first is written: a refusal anywhere in
// the table, the last row included, sends nothing and says why.
TEST_F(IpcUserPageTest, ChecksTheWholeTableBeforeAnyRowIsWritten) {
  CameraUnderTest camera(Camera());
  struct Typed {
    int row;
    const char *name, *password, *confirm;
  };
  struct Case {
    const char* what;
    std::vector<Typed> rows;
    std::vector<QString> messages;  // one message: nothing written
  };
  // A mismatch message starts with the row's label: "Admin" for row 0, "User" and the row number
  // for the others, so row 7 gives "User7". In the sixth case row 2 has differing passwords and
  // row 7 a repeated name; checking all names first would report row 7, so the expected message
  // pins a row-by-row check.
  const Case cases[] = {
      {"first user row repeats the administrator", {{1, "Admin", "", ""}}, {"IDS_IPC_EXISTNAME"}},
      {"last row repeats an earlier one", {{3, "door", "d00r", "d00r"}, {7, "door", "x", "x"}}, {"IDS_IPC_EXISTNAME"}},
      {"last row repeats the administrator", {{7, "Admin", "", ""}}, {"IDS_IPC_EXISTNAME"}},
      {"passwords differ in the last row", {{7, "u7", "aaaa", "bbbb"}}, {"User7IDS_MSGNOMATCHING"}},
      {"administrator's passwords differ", {{0, "Admin", "x", "y"}}, {"AdminIDS_MSGNOMATCHING"}},
      {"the first refusal in row order is said",
       {{2, "u2", "a", "b"}, {7, "Admin", "", ""}},
       {"User2IDS_MSGNOMATCHING"}},
      {"empty names pass", {{4, "", "", ""}, {6, "", "", ""}}, {"IDS_MSGSAVESUCCESS"}},
      {"a valid table",
       {{1, "u1", "p1", "p1"},
        {2, "u2", "p2", "p2"},
        {3, "u3", "p3", "p3"},
        {4, "u4", "p4", "p4"},
        {5, "u5", "p5", "p5"},
        {6, "u6", "p6", "p6"},
        {7, "u7", "p7", "p7"}},
       {"IDS_MSGSAVESUCCESS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = Make<CDlgIpcUser>(camera);
    ASSERT_EQ(page->LoadParams(), 0);
    messages_.seen.clear();
    std::vector<std::vector<std::uint8_t>> before;
    for (int i = 0; i < 8; ++i) before.push_back(camera.sim->UserRecord(i));
    // The camera is shared by all cases, so the writes of earlier successful cases are counted
    // here and cut off the list after this save.
    const auto sent = CommandsOf(camera, kSet).size();
    for (const Typed& t : c.rows) Type(*page, t.row, t.name, t.password, t.confirm);
    page->SaveButton()->click();
    EXPECT_EQ(Messages(), c.messages);
    auto written = WrittenIndexes(camera);
    written.erase(written.begin(), written.begin() + static_cast<long>(sent));
    // The expected message decides which checks apply: anything but success must leave both the
    // command list and all eight records as they were.
    if (c.messages.front() != "IDS_MSGSAVESUCCESS") {
      EXPECT_TRUE(written.empty());
      for (int i = 0; i < 8; ++i) EXPECT_EQ(camera.sim->UserRecord(i), before[static_cast<std::size_t>(i)]) << i;
      continue;
    }
    EXPECT_EQ(written, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (const Typed& t : c.rows) {
      // A row without a name cannot be looked up by name; for such rows only the eight writes are
      // checked.
      if (*t.name) {
        EXPECT_EQ(camera.sim->AccountPassword(t.name), t.password) << t.name;
      }
    }
  }
  // A refused row stops the save and says so.
  auto page = Make<CDlgIpcUser>(camera);
  ASSERT_EQ(page->LoadParams(), 0);
  messages_.seen.clear();
  // Refuses the third write counted from here, not from the start of the test. Accounts 0 and 1 go
  // through, account 2 is refused and 3 to 7 are never sent, hence three more commands.
  ipcsim::Script third;
  third.result = 1;
  third.nth = 3;
  camera.sim->SetScript(kSet, third);
  const auto sent = CommandsOf(camera, kSet).size();
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVEFAILED"}));
  EXPECT_EQ(CommandsOf(camera, kSet).size(), sent + 3);
}

TEST_F(IpcUserPageTest, OtherSessionsEditOnlyTheirOwnRow) {
  CameraUnderTest camera(Camera());
  camera.sim->SetAccount(2, {"admin", "low1", {}});
  camera.sim->SetAccount(6, {"other", "oth6", {}});
  camera.user = "admin";  // lower case: not the administrator
  camera.password = "low1";
  // Logs in again with the name and password just set, which is why account 2 had to exist first.
  ASSERT_TRUE(camera.Connect());
  auto page = Make<CDlgIpcUser>(camera);
  ASSERT_EQ(page->LoadParams(), 0);
  // Rows of other accounts are left blank as well as disabled, so this session does not see their
  // names.
  EXPECT_TRUE(page->RowAt(0).name->text().isEmpty());
  EXPECT_FALSE(page->RowAt(0).password->isEnabled());
  EXPECT_EQ(page->RowAt(2).name->text(), "admin");
  EXPECT_TRUE(page->RowAt(2).password->isEnabled());
  EXPECT_TRUE(page->RowAt(6).name->text().isEmpty());
  EXPECT_FALSE(page->RowAt(6).password->isEnabled());
  page->RowAt(2).password->setText("new2");
  page->RowAt(2).confirm->setText("new2");
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  EXPECT_EQ(WrittenIndexes(camera), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(camera.sim->AccountPassword("admin"), "new2");
  // The names differ only in case, so this shows that the write went to account 2 and left account
  // 0 alone.
  EXPECT_EQ(camera.sim->AccountPassword("Admin"), "adm1n");
}

}  // namespace
}  // namespace palomer::test
