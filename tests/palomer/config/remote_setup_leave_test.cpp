// Leaving the remote configuration window while a page loads from a DVR
// whose text replies trickle in, as an operator does it on the X server
// under a window manager (openbox): Escape, or the manager's close (Alt+F4,
// what its close box does), hides the window at once and ends the load
// within one call's time-out (5 s); the page's calls not yet made are not
// made and no message box follows. A click on another tab meanwhile is not
// taken.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "config/dlg_remote_setup.h"
#include "config/page_tabs.h"
#include "config_fixture.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "devices/dvr_session.h"
#include "support/child_process.h"

namespace palomer::test {
namespace {

using Clock = std::chrono::steady_clock;
using config::CDlgRemoteSetup;
using config::kSetDvr;

constexpr int kProjectId = 10, kDvrId = 1;
constexpr auto kCallTimeOut = std::chrono::seconds(5);  // a configuration call's wait for its whole reply
constexpr const char* kStreamRead = "QZ_ZOPT_MEDIA_GetVideoAttr";
// How long the window system may take to start, show or frame a window on a
// busy machine.
constexpr int kWindowSystemMs = 60000;

bool ManagerRunning() {
  std::string out;
  return RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) == 0 &&
         out.find("window id") != std::string::npos;
}

// Whether the window manager framed `window`: it gave the window its frame's
// extents (asked of the X server, which Qt may learn of only later).
bool Framed(const QWidget& window) {
  std::string out;
  return RunCommand({"xprop", "-id", std::to_string(window.winId()), "_NET_FRAME_EXTENTS"}, &out) == 0 &&
         out.find(" = ") != std::string::npos;
}

void SelectDvr(CDlgRemoteSetup& window) {
  window.Tree()->setCurrentItem(window.Tree()->FindItem(kItemDevice, kDvrId));
}

bool ReadsStreams(const dvrsim::MctpService& device) {
  const auto requests = device.Requests();
  return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.method == kStreamRead; });
}

class RemoteSetupLeaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the virtual X server";
    ASSERT_TRUE(manager_.Start({"openbox"})) << "openbox is missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(QTest::qWaitFor(ManagerRunning, kWindowSystemMs)) << "the window manager did not start";
  }
  void TearDown() override { manager_.Stop(); }

  ChildProcess manager_;
  EnglishOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
};

TEST_F(RemoteSetupLeaveTest, EscapeOrTheCloseBoxLeavesALoadOfTricklingReplies) {
  struct Case {
    const char* what;
    const char* keys;  // as xdotool names them
  };
  const Case cases[] = {{"Escape", "Escape"}, {"the window manager's close", "alt+F4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DvrUnderTest dvr(10, 16);
    dvrsim::MctpService& device = dvr.sim->mctp();
    ConfigLists lists;
    lists.AddProject(kProjectId, "Project");
    lists.AddDevice(kDvrId, kProjectId, kDeviceKindDvr, "dvr", dvr.session);

    // The video page's load while the device answers at once: how many
    // calls it makes, and its largest reply.
    std::size_t whole_load = 0, largest = 0;
    {
      CDlgRemoteSetup quick(op_, &lists.lists.areas, &lists.lists.devices);
      device.ClearLogs();
      SelectDvr(quick);
      ASSERT_TRUE(quick.Loaded(kSetDvr, 0));
      whole_load = device.Requests().size();
      for (const auto& reply : device.Replies()) largest = std::max(largest, reply.size());
    }
    ASSERT_TRUE(messages_.seen.empty());
    ASSERT_GE(whole_load, 2u);
    // From now on every reply trickles in, in at most eight pieces half a
    // second apart: each whole within its call's time-out, so no call fails
    // and nothing but the operator ends the load before its last call.
    device.SetTrickle(largest / 8 + 1, 500);

    CDlgRemoteSetup window(op_, &lists.lists.areas, &lists.lists.devices);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowSystemMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Framed(window); }, kWindowSystemMs))
        << "the window manager did not frame the window";
    window.Tree()->setFocus();
    QTabBar* bar = window.Tabs()->Bar();
    const QPoint other_tab = bar->mapToGlobal(bar->tabRect(3).center());
    device.ClearLogs();

    // The operator, once the load reads the streams (its last calls): a
    // click on another tab, then the request to leave.
    std::size_t requests_when_asked = 0;
    Clock::time_point asked_at{};
    bool clicked = false, asked = false;
    std::thread operator_hand([&] {
      const auto give_up = Clock::now() + std::chrono::seconds(60);
      while (!ReadsStreams(device) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ReadsStreams(device)) return;
      clicked = RunCommand({"xdotool", "mousemove", std::to_string(other_tab.x()), std::to_string(other_tab.y()),
                            "click", "1"}) == 0;
      requests_when_asked = device.Requests().size();
      asked_at = Clock::now();
      asked = RunCommand({"xdotool", "key", c.keys}) == 0;
    });
    SelectDvr(window);  // the load: returns when it is over
    const Clock::time_point returned_at = Clock::now();
    operator_hand.join();

    ASSERT_TRUE(clicked && asked) << "the load never read the streams, or xdotool failed";
    EXPECT_FALSE(window.isVisible());
    EXPECT_LT(returned_at - asked_at, kCallTimeOut);
    // The call under way when the operator asked was the last one made.
    EXPECT_LE(device.Requests().size(), requests_when_asked + 1);
    EXPECT_LT(device.Requests().size(), whole_load);
    EXPECT_EQ(window.Tabs()->GetCurSel(), 0);
    EXPECT_FALSE(window.Loaded(kSetDvr, 3));
    EXPECT_TRUE(messages_.seen.empty()) << MessageTexts(messages_).front().toStdString();
  }
}

}  // namespace
}  // namespace palomer::test
