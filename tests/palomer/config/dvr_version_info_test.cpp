// The DVR version page against the DVR simulator: the four fields shown,
// a field that fills its space without a terminator, a failed read keeping
// what was shown, and the window's message for a failed first load.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "config/dlg_remote_setup.h"
#include "config/dvr/dlg_version_info.h"
#include "config/page/call_worker.h"
#include "config/page_tabs.h"
#include "config_fixture.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using Page = config::CDlgVersionInfo;
constexpr const char* kInfo = "QZ_ZOPT_DEV_GetDeviceInfo";

class VersionInfoTest : public ::testing::Test {
 protected:
  std::unique_ptr<Page> Make(CDevice* session) {
    auto page = std::make_unique<Page>(config::PageContext{&op_, &worker_, {}});
    page->resize(760, 560);
    page->SetSession(session);
    page->show();
    return page;
  }
  std::vector<QString> Shown(const Page& page) const {
    return {page.NameEdit()->text(), page.SoftwareEdit()->text(), page.DateEdit()->text(),
            page.DeviceIdEdit()->text()};
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

TEST_F(VersionInfoTest, ShowsTheFourFieldsAndKeepsThemWhenARefreshFails) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  EXPECT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(Shown(*page), (std::vector<QString>{"DVRSIM", "V3.2.1 build 240101", "2024-01-01", "DVR0200000001"}));
  EXPECT_TRUE(page->NameEdit()->isReadOnly());

  // Fields that fill their space end there: the name is not run into the
  // serial number, nor the version into the date.
  auto info = StoredRecord(dvr, kInfo);
  PutFieldText(info, 0, 64, std::string(64, 'N'));
  PutFieldText(info, 168, 24, std::string(24, 'V'));
  PutFieldText(info, 192, 24, "2025-02-03");
  dvr.sim->mctp().Store(kInfo, "", {info, 1});
  dvr.sim->mctp().PushScript({.status = 500});
  ClickButton(page->RefreshButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GETDEVINFO"});
  EXPECT_EQ(page->NameEdit()->text(), "DVRSIM");
  ClickButton(page->RefreshButton());
  EXPECT_EQ(Shown(*page), (std::vector<QString>{QString(64, 'N'), QString(24, 'V'), "2025-02-03", "DVR0200000001"}));

  // Nothing is ever written.
  dvr.sim->mctp().ClearLogs();
  page->LoadParams();
  EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{kInfo});
  page->ResetRecords();
  EXPECT_TRUE(page->NameEdit()->text().isEmpty());
  Page none(config::PageContext{&op_, &worker_, {}});
  EXPECT_EQ(none.LoadParams(), -1);
  EXPECT_EQ(none.Refresh(), -1);
}

TEST_F(VersionInfoTest, AFailedFirstLoadIsTheWindowsLoadFailure) {
  DvrUnderTest dvr;
  ConfigLists lists;
  lists.AddProject(10, "Project");
  lists.AddDevice(1, 10, kDeviceKindDvr, "dvr", dvr.session);
  config::PageTable table = config::PageTable::StandardTabs();
  table.Add<Page>({{config::kSetDvr, 12}});
  config::CDlgRemoteSetup window(op_, &lists.lists.areas, &lists.lists.devices, table);
  window.show();
  window.Tree()->setCurrentItem(window.Tree()->FindItem(kItemDevice, 1));
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({.return_code = "-1"});
  window.Tabs()->Bar()->setCurrentIndex(12);
  ASSERT_TRUE(WaitFor([&] { return messages_.seen.size() >= 2; }));
  EXPECT_EQ(MessageTexts(messages_), (std::vector<QString>{"IDS_GETDEVINFO", "IDS_GET_PARA_FAIL"}));
  EXPECT_FALSE(window.Tabs()->isEnabled());
  window.reject();
}

}  // namespace
}  // namespace palomer::test
