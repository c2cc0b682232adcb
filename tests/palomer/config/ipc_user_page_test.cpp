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
constexpr std::uint32_t kSet = 293;

class IpcUserPageTest : public IpcPageTest {
 protected:
  static ipcsim::Options Camera() {
    ipcsim::Options o;
    o.admin_user = "Admin";
    o.admin_password = "adm1n";
    return o;
  }
  static std::vector<std::uint32_t> WrittenIndexes(const CameraUnderTest& d) {
    std::vector<std::uint32_t> out;
    for (const auto& c : CommandsOf(d, kSet)) out.push_back(U32At(c.request.payload, 4));
    return out;
  }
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
  std::vector<std::vector<std::uint8_t>> before;
  for (int i = 0; i < 8; ++i) before.push_back(camera.sim->UserRecord(i));
  Type(*page, 3, "guest", "s3cr3t", "s3cr3t");
  Type(*page, 5, "door", "d00r55", "d00r55");
  page->SaveButton()->click();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  EXPECT_EQ(WrittenIndexes(camera), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (int i = 0; i < 8; ++i) {
    auto expected = before[static_cast<std::size_t>(i)];
    auto text = [&](std::size_t at, const std::string& t) {
      std::fill(expected.begin() + static_cast<long>(at), expected.begin() + static_cast<long>(at) + 32, 0);
      std::copy(t.begin(), t.end(), expected.begin() + static_cast<long>(at));
    };
    if (i == 3) text(40, "s3cr3t");
    if (i == 5) text(8, "door"), text(40, "d00r55");
    EXPECT_EQ(camera.sim->UserRecord(i), expected) << i;
  }
  // The passwords typed never reach the simulator's log in clear.
  std::ifstream in(log);
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(logged.empty());
  for (const std::string hex : {"733363723374", "64303072353535"}) EXPECT_EQ(logged.find(hex), std::string::npos);
}

TEST_F(IpcUserPageTest, ChecksStopTheSaveWhereTheyFail) {
  CameraUnderTest camera(Camera());
  struct Case {
    int row;
    const char* name;
    const char* password;
    const char* confirm;
    std::vector<QString> messages;
    std::vector<std::uint32_t> written;
  };
  const Case cases[] = {
      {3, "u3", "aaaa", "bbbb", {"User3IDS_MSGNOMATCHING"}, {0, 1, 2}},
      {0, "Admin", "x", "y", {"AdminIDS_MSGNOMATCHING"}, {}},
      {2, "Admin", "", "", {"IDS_IPC_EXISTNAME"}, {0, 1}},
      {4, "", "", "", {"IDS_MSGSAVESUCCESS"}, {0, 1, 2, 3, 4, 5, 6, 7}},  // empty names pass
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages.front().toStdString());
    auto page = Make<CDlgIpcUser>(camera);
    ASSERT_EQ(page->LoadParams(), 0);
    messages_.seen.clear();
    const auto sent = CommandsOf(camera, kSet).size();
    Type(*page, c.row, c.name, c.password, c.confirm);
    page->Save();
    EXPECT_EQ(Messages(), c.messages);
    auto written = WrittenIndexes(camera);
    written.erase(written.begin(), written.begin() + static_cast<long>(sent));
    EXPECT_EQ(written, c.written);
  }
  // A refused row stops the save and says so.
  auto page = Make<CDlgIpcUser>(camera);
  ASSERT_EQ(page->LoadParams(), 0);
  messages_.seen.clear();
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
  ASSERT_TRUE(camera.Connect());
  auto page = Make<CDlgIpcUser>(camera);
  ASSERT_EQ(page->LoadParams(), 0);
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
  EXPECT_EQ(camera.sim->AccountPassword("Admin"), "adm1n");
}

}  // namespace
}  // namespace palomer::test
