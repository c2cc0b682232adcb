// The time page of cameras and NVRs against the camera simulator, with the
// page's clocks under the test's control.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

#include "config/ipc_nvr/time_page.h"
#include "ipc_page_test_base.h"

namespace palomer::test {
namespace {

using config::CDlgTimeNVR;
// The simulator's stored records are looked up by the read codes; the write codes serve to find
// what the page sent in the command log.
constexpr std::uint32_t kTimeGet = 0x10000004, kTimeSet = 264, kNtpGet = 0x10000026, kNtpSet = 301;

class TimePageTest : public IpcPageTest {
 protected:
  // The two lambdas read the fixture's members at the moment the page asks, so a test can change
  // the time after the page has loaded. They hold `this`, so the page must not outlive the
  // fixture.
  std::unique_ptr<CDlgTimeNVR> MakeTimed(CameraUnderTest& d) {
    auto page = Make<CDlgTimeNVR>(d);
    page->SetClocks([this] { return steady_; }, [this] { return wall_; });
    return page;
  }
  // The clock is six 32-bit values at offsets 4, 8, 12, 16, 20 and 24: year, month, day, hour,
  // minute, second. `v` must hold at least six values.
  static void PutClock(std::vector<std::uint8_t>& rec, const std::vector<int>& v) {
    for (std::size_t i = 0; i < 6; ++i) PutU32At(rec, 4 + 4 * i, static_cast<std::uint32_t>(v[i]));
  }
  static std::vector<int> ClockOf(const std::vector<std::uint8_t>& rec) {
    std::vector<int> v;
    for (std::size_t i = 0; i < 6; ++i) v.push_back(static_cast<int>(U32At(rec, 4 + 4 * i)));
    return v;
  }
  std::chrono::steady_clock::time_point steady_{};
  // Years away from the simulator's 2026, so a time taken from the computer cannot pass for the
  // device's own.
  QDateTime wall_{QDate(2030, 1, 2), QTime(3, 4, 5)};
};

TEST_F(TimePageTest, ShowsTheDeviceClockAndSendsItMovedOnByTheTimeElapsed) {
  CameraUnderTest camera({});
  auto page = MakeTimed(camera);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(page->CurrentTime()->text(), "2026-03-14 09:26:53");
  EXPECT_EQ(page->Zone()->currentText(), "GMT+08:00");
  EXPECT_EQ(page->Daylight()->currentIndex(), 0);
  EXPECT_EQ(page->RuleMode()->currentIndex(), 1);
  EXPECT_EQ(page->Rule(CDlgTimeNVR::kStartWeek)->currentIndex(), 1);
  EXPECT_EQ(page->Rule(CDlgTimeNVR::kStartMonth)->currentIndex(), 2);
  EXPECT_EQ(page->Rule(CDlgTimeNVR::kEndWeek)->currentIndex(), 3);
  EXPECT_EQ(page->Rule(CDlgTimeNVR::kEndMonth)->currentIndex(), 9);
  EXPECT_TRUE(page->Rule(CDlgTimeNVR::kEndMonth)->isEnabled());
  EXPECT_EQ(page->Server()->text(), "time.sim.invalid");
  EXPECT_EQ(page->Interval()->currentIndex(), 2);
  EXPECT_TRUE(page->TimeServer()->isChecked());
  EXPECT_FALSE(page->ByHand()->isChecked());

  // An hour, two minutes and five seconds later, with only the time zone
  // switched off and the interval changed: the clock moves on, the zone
  // index stays, everything else goes back as read.
  auto time = *camera.sim->Record(kTimeGet);
  auto ntp = *camera.sim->Record(kNtpGet);
  // 3725 s is 1 h 2 min 5 s, so 09:26:53 becomes 10:28:58 without the test having to wait.
  steady_ += std::chrono::seconds(3725);
  Pick(page->Zone(), 0);
  Pick(page->Interval(), 3);
  page->SaveButton()->click();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  // The expected records are the ones read before the edits with just the changed bytes patched
  // in, so a change to some other byte fails the comparison too. Byte 30 says whether a zone is
  // set; byte 31, the zone index, is left alone.
  PutClock(time, {2026, 3, 14, 10, 28, 58});
  time[30] = 0;
  PutU32At(ntp, 140, 24);
  EXPECT_EQ(CommandsOf(camera, kTimeSet).back().request.payload, time);
  EXPECT_EQ(*camera.sim->Record(kTimeGet), time);
  EXPECT_EQ(*camera.sim->Record(kNtpGet), ntp);

  // The typed-time radio clears synchronisation; the time-server radio
  // sets it again.
  page->ByHand()->click();
  EXPECT_FALSE(page->TimeServer()->isChecked());
  // This looks at the page's own copy of the record: the radios change it at once, before a save.
  EXPECT_EQ(page->Ntp().sync, 0);
  page->TimeServer()->click();
  EXPECT_FALSE(page->ByHand()->isChecked());
  EXPECT_EQ(page->Ntp().sync, 1);
}

TEST_F(TimePageTest, TypedTimesMustBeRealAndTheComputerClockIsTakenAtSave) {
  CameraUnderTest camera({});
  struct Case {
    const char* typed;
    std::vector<int> sent;  // empty: refused, nothing sent
  };
  // 2024 is a leap year, so 29 February is taken there and refused in 2023. A date without a time
  // keeps the device's time of day, here 9:26:53 because the steady clock stands still. Month 13,
  // hour 24 and plain words are refused.
  const Case cases[] = {
      {"2024-2-29 8:5:0", {2024, 2, 29, 8, 5, 0}},
      {"2025-7-4", {2025, 7, 4, 9, 26, 53}},
      {"2023-2-29 1:0:0", {}},
      {"2024-13-1 0:0:0", {}},
      {"2024-1-1 24:0:0", {}},
      {"soon", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto page = MakeTimed(camera);
    ASSERT_EQ(page->LoadParams(), 0);
    messages_.seen.clear();
    // All cases share one camera and its log keeps growing, so a refusal is shown by an unchanged
    // count, not by an empty log.
    const auto sent = CommandsOf(camera, kTimeSet).size();
    page->ByHand()->click();
    page->TypedTime()->setText(c.typed);
    page->Save();
    if (c.sent.empty()) {
      EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_INVALIDPARA"}));
      EXPECT_EQ(CommandsOf(camera, kTimeSet).size(), sent);
      // Comparing with the count of time writes works because an accepted save makes one write of
      // both kinds: after the first two cases both counts are 2.
      EXPECT_TRUE(CommandsOf(camera, kNtpSet).size() == sent);
      continue;
    }
    EXPECT_EQ(ClockOf(CommandsOf(camera, kTimeSet).back().request.payload), c.sent);
    // Put the device clock back for the next case.
    auto rec = *camera.sim->Record(kTimeGet);
    // The simulator has stored the time just sent. Without this, "2025-7-4" would pick up 8:05:00
    // from the case before it.
    PutClock(rec, {2026, 3, 14, 9, 26, 53});
    camera.sim->PutRecord(kTimeGet, rec);
  }
  // The computer clock: the edit shows it when the radio is clicked, the
  // save sends it as it is at the save.
  auto page = MakeTimed(camera);
  ASSERT_EQ(page->LoadParams(), 0);
  page->ComputerClock()->click();
  EXPECT_EQ(page->TypedTime()->text(), "2030-1-2 3:4:5");
  // The clock moves after the click, so the 2031 time below can only come from a second look at it
  // during the save, not from the text on show.
  wall_ = QDateTime(QDate(2031, 6, 7), QTime(8, 9, 10));
  page->Save();
  EXPECT_EQ(ClockOf(CommandsOf(camera, kTimeSet).back().request.payload), (std::vector<int>{2031, 6, 7, 8, 9, 10}));
}

TEST_F(TimePageTest, ZonesIntervalsServerNamesAndDaylightRulesAsTheyComeAndGo) {
  CameraUnderTest camera({});
  struct Case {
    int zone_set, zone, interval;
    std::string server;
    int daylight;
    const char* shown_zone;
    int shown_interval;
    int sent_interval;
    std::size_t sent_server_length;
  };
  const std::string long_server(200, 's');
  // Zone index 0 is GMT-12:00 and each step adds an hour, so 12 is GMT and 25 is GMT+13:00. With
  // the zone switched off, index 7 is not shown but still goes back. Intervals 1, 2 and 24 select
  // items 0, 1 and 3; 6 has no item, so the first is shown and 1 is sent.
  const Case cases[] = {
      {1, 0, 1, "a", 1, "GMT-12:00", 0, 1, 1},        {1, 12, 2, "b", 0, "GMT", 1, 2, 1},
      {1, 25, 24, "c", 0, "GMT+13:00", 3, 24, 1},     {0, 7, 6, long_server, 0, "IDS_STRCLOSE", 0, 1, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown_zone);
    auto time = *camera.sim->Record(kTimeGet);
    time[30] = static_cast<std::uint8_t>(c.zone_set);
    time[31] = static_cast<std::uint8_t>(c.zone);
    time[64] = static_cast<std::uint8_t>(c.daylight);
    camera.sim->PutRecord(kTimeGet, time);
    auto ntp = *camera.sim->Record(kNtpGet);
    // The server name fills bytes 8 to 135. Clearing it first removes the rest of a longer earlier
    // name, and the zero at 135 ends the 200-letter one after 127 letters.
    std::memset(ntp.data() + 8, 0, 128);
    std::memcpy(ntp.data() + 8, c.server.data(), std::min<std::size_t>(c.server.size(), 128));
    ntp[135] = 0;
    PutU32At(ntp, 140, static_cast<std::uint32_t>(c.interval));
    camera.sim->PutRecord(kNtpGet, ntp);
    auto page = MakeTimed(camera);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(page->Zone()->currentText(), c.shown_zone);
    EXPECT_EQ(page->Interval()->currentIndex(), c.shown_interval);
    // With daylight saving off the rule lists are greyed.
    EXPECT_EQ(page->RuleMode()->isEnabled(), c.daylight != 0);
    EXPECT_EQ(page->Rule(CDlgTimeNVR::kStartWeek)->isEnabled(), c.daylight != 0);
    // The record holds only 127 letters by now, so the full 200 are typed in to make the page
    // itself do the cutting.
    if (c.server == long_server) page->Server()->setText(QString::fromStdString(long_server));
    page->Save();
    const auto sent_time = CommandsOf(camera, kTimeSet).back().request.payload;
    const auto sent_ntp = CommandsOf(camera, kNtpSet).back().request.payload;
    EXPECT_EQ(sent_time[30], c.zone_set);
    EXPECT_EQ(sent_time[31], c.zone);
    // These six bytes must go back as read, also when daylight saving is off and the lists are
    // greyed.
    EXPECT_EQ(std::vector<std::uint8_t>(sent_time.begin() + 64, sent_time.begin() + 70),
              std::vector<std::uint8_t>(time.begin() + 64, time.begin() + 70));
    EXPECT_EQ(U32At(sent_ntp, 140), static_cast<std::uint32_t>(c.sent_interval));
    // strnlen would give 128 for a field without a closing zero, so 127 also shows that the zero
    // was kept.
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(sent_ntp.data() + 8), 128), c.sent_server_length);
  }
}

TEST_F(TimePageTest, FailedReadsAreReportedOnceAndNeverSentAndBothWritesAreMade) {
  CameraUnderTest camera({});
  Refuse(camera, kTimeGet);
  Refuse(camera, kNtpGet);
  auto page = MakeTimed(camera);
  // A refused read does not change the return value; it is reported through the message alone.
  EXPECT_EQ(page->LoadParams(), 0);
  page->Save();
  // Two refused reads give a single message; the second text comes from the save, which is turned
  // down because nothing was read.
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGREFRESHFAILED", "IDS_GET_PARA_FAIL"}));
  EXPECT_TRUE(CommandsOf(camera, kTimeSet).empty());
  EXPECT_TRUE(CommandsOf(camera, kNtpSet).empty());

  // The refusals last until the scripts are cleared; after that, reading again makes the page fit
  // to save.
  camera.sim->ClearScripts();
  page->ReadButton()->click();
  messages_.seen.clear();
  Refuse(camera, kTimeSet);
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVEFAILED"}));
  // The NTP write follows although the time write was refused. It is the only one in the log, as
  // the earlier save sent nothing.
  EXPECT_EQ(CommandsOf(camera, kNtpSet).size(), 1u);
}

}  // namespace
}  // namespace palomer::test
