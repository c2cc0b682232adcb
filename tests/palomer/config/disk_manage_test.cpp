// The DVR disk page against the DVR simulator: the four bays as read, sizes
// in decimal gigabytes, refreshes that replace the rows, and a failed read.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstring>

#include "config/dvr/dlg_disk_manage.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using config::CDlgDiskManage;

// Loads the disk page from a simulated DVR and compares the visible rows with the record the
// simulator holds. Tests either alter that record or queue a reply before the request it is meant
// for, then trigger a read through LoadParams or the refresh button. The rows are the page's state
// between reads: a good read replaces them, a failed one leaves them and raises a message.
class DiskManageTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgDiskManage> Make(CDevice* session) {
    auto page = std::make_unique<CDlgDiskManage>(config::PageContext{&op_, &worker_});
    page->SetSession(session);
    page->show();
    return page;
  }
  static std::vector<QStringList> Rows(const CDlgDiskManage& page) {
    std::vector<QStringList> out;
    for (int i = 0; i < page.List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = page.List()->topLevelItem(i);
      // Column 0 is left out; the four texts are bay number, state, total size and free size, in
      // that order.
      out.push_back({row->text(1), row->text(2), row->text(3), row->text(4)});
    }
    return out;
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

TEST_F(DiskManageTest, ShowsTheFourBaysAsReadAndWritesNothing) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  EXPECT_EQ(page->size(), QSize(800, 700));
  EXPECT_EQ(page->List()->geometry(), QRect(80, 100, 660, 225));
  EXPECT_EQ(page->RefreshButtonCtl()->geometry(), QRect(628, 517, 90, 30));
  ASSERT_EQ(page->LoadParams(), 0);
  const std::vector<QStringList> want = {
      {"1", "IDS_STR_DISK_NORMAL", "500G", "1G"},
      {"2", "IDS_STR_DISK_NOFORMAT", "", ""},
      {"3", "IDS_STR_DISK_NONE", "", ""},
      {"4", "IDS_STR_DISK_BAD", "", ""},
  };
  EXPECT_EQ(Rows(*page), want);
  EXPECT_TRUE(messages_.seen.empty());
  // The load costs exactly one request, and it is a read.
  EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{"QZ_ZOPT_DEV_GetHddInfo"});

  // Refresh replaces the rows; a disk that became state 4 or 0 shows as
  // none, without sizes.
  auto record = dvr.sim->mctp().Stored("QZ_ZOPT_DEV_GetHddInfo");
  ASSERT_TRUE(record);
  // The states are four-byte values side by side from offset 520, so 520 is bay 1 and 524 is bay
  // 2. State 2 is what shows as normal.
  record->bytes[520] = 4;
  record->bytes[524] = 2;
  // Sizes are divided by 1000000000 and cut, not rounded: 999999999999 shows as 999G and 999999999
  // as 0G. Rounding would give 1000G and 1G.
  const std::uint64_t total = 999999999999ull, free = 999999999ull;
  std::memcpy(record->bytes.data() + 560, &total, 8);
  std::memcpy(record->bytes.data() + 624, &free, 8);
  dvr.sim->mctp().Store("QZ_ZOPT_DEV_GetHddInfo", "", *record);
  // Two refreshes in a row would leave eight rows if the page appended instead of replacing.
  QTest::mouseClick(page->RefreshButtonCtl(), Qt::LeftButton);
  QTest::mouseClick(page->RefreshButtonCtl(), Qt::LeftButton);
  const std::vector<QStringList> after = {
      {"1", "IDS_STR_DISK_NONE", "", ""},
      {"2", "IDS_STR_DISK_NORMAL", "999G", "0G"},
      {"3", "IDS_STR_DISK_NONE", "", ""},
      {"4", "IDS_STR_DISK_BAD", "", ""},
  };
  EXPECT_EQ(Rows(*page), after);
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(DiskManageTest, FailedReadKeepsTheRowsAndSaysSo) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  dvr.sim->mctp().PushScript({.status = 500});
  // LoadParams returns 0 although the read failed; the failure shows in the message box and in the
  // empty list.
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(page->List()->topLevelItemCount(), 0);
  messages_.seen.clear();
  QTest::mouseClick(page->RefreshButtonCtl(), Qt::LeftButton);
  ASSERT_EQ(page->List()->topLevelItemCount(), 4);
  // Here the transport succeeds and the device's own return code refuses. The page treats both
  // alike, but this time it has rows from the good read before and keeps them.
  dvr.sim->mctp().PushScript({.return_code = "3"});
  QTest::mouseClick(page->RefreshButtonCtl(), Qt::LeftButton);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(Rows(*page)[0], (QStringList{"1", "IDS_STR_DISK_NORMAL", "500G", "1G"}));
  page->ResetRecords();
  EXPECT_EQ(page->List()->topLevelItemCount(), 0);

  // Without a session LoadParams returns -1, which sets it apart from a read that was tried and
  // failed.
  CDlgDiskManage none(config::PageContext{&op_, &worker_});
  EXPECT_EQ(none.LoadParams(), -1);
}

}  // namespace
}  // namespace palomer::test
