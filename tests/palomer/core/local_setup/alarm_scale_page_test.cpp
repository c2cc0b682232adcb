// The alarm polling page: what it shows for each Alarm.dat, what Start and
// Stop hand to the program and write, and a write that fails.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/local_setup/alarm_poll_file.h"
#include "core/local_setup/alarm_scale_page.h"
#include "local_setup_fixture.h"

namespace palomer::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AlarmScalePageTest : public LocalSetupTest {};

TEST_F(AlarmScalePageTest, ShowsWhatAlarmDatHolds) {
  struct Case {
    const char* content;  // null: no file
    int index;
    bool motion, input;
  };
  // A number such as 7, -1 or 99999999999 selects entry 4. Without a "(" followed later by a ")"
  // the entry is 0, as for "MD1IO1", ")3(MD1" and "(3", while an empty or missing file gives 1. A
  // space before the digit is accepted, so "( 3)" gives 3. The switches are found past other text,
  // so "(1)MD0MD1" still checks motion.
  const Case cases[] = {
      {"(2)MD1IO0", 2, true, false}, {"(7)MD0IO1", 4, false, true},   {"(-1)MD0IO0", 4, false, false},
      {"MD1IO1", 0, true, true},     {"(1)MD0MD1", 1, true, false},   {"", 1, false, false},
      {nullptr, 1, false, false},    {"(99999999999)IO1", 4, false, true}, {")3(MD1", 0, true, false},
      {"(3", 0, false, false},       {"( 3)", 3, false, false},       {"(4x)", 4, false, false},
  };
  const std::string path = data_ + "Alarm.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(missing)");
    // Opening the page creates the file, so it must go first, or the missing-file row would find
    // the one left by the row before.
    std::filesystem::remove(path);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the page reads it.
    if (c.content) std::ofstream(path, std::ios::binary) << c.content;
    CDlgAlarmScale page(*op_, host_);
    EXPECT_EQ(page.IntervalList()->currentIndex(), c.index);
    EXPECT_EQ(page.MotionBox()->isChecked(), c.motion);
    EXPECT_EQ(page.InputBox()->isChecked(), c.input);
    EXPECT_TRUE(std::filesystem::exists(path)) << "a missing file is made empty";
  }
  // The fake host starts md at -1, so this value shows that none of the pages above called
  // SetAlarmPollMd.
  EXPECT_EQ(host_.md, -1) << "opening the page changes nothing in the program";
}

TEST_F(AlarmScalePageTest, StartAndStopSetTheProgramAndWriteTheLine) {
  CDlgAlarmScale page(*op_, host_);
  page.IntervalList()->setCurrentIndex(2);
  page.MotionBox()->setChecked(true);
  page.InputBox()->setChecked(true);
  page.OnStartPolling();
  EXPECT_EQ(host_.interval, 10000);
  EXPECT_EQ(host_.md, 1);
  EXPECT_EQ(host_.io, 1);
  EXPECT_EQ(ReadAll(data_ + "Alarm.dat"), "(2)MD1IO1");
  // Unchecked before Stop so that the two results differ: the host gets 0 for both switches, but
  // the file keeps the boxes as they stand, MD1IO0, and the interval set by Start remains.
  page.InputBox()->setChecked(false);
  page.OnStopPolling();
  EXPECT_EQ(host_.md, 0);
  EXPECT_EQ(host_.io, 0);
  EXPECT_EQ(host_.interval, 10000);
  EXPECT_EQ(ReadAll(data_ + "Alarm.dat"), "(2)MD1IO0");
  EXPECT_EQ(boxes_.Texts(), (std::vector<QString>{"IDS_MSGSAVESUCCESS", "IDS_MSGSAVESUCCESS"}));
}

TEST_F(AlarmScalePageTest, AFailedWriteIsShownAndTheValuesStillApply) {
  // With a directory at the file's path there is no text to read, and the page must still open
  // with entry 1, as it does for an empty file.
  std::filesystem::create_directories(data_ + "Alarm.dat");  // nothing can replace it
  CDlgAlarmScale page(*op_, host_);
  EXPECT_EQ(page.IntervalList()->currentIndex(), 1);
  page.IntervalList()->setCurrentIndex(0);
  page.MotionBox()->setChecked(true);
  page.OnStartPolling();
  EXPECT_EQ(host_.interval, 3000);
  EXPECT_EQ(host_.md, 1);
  EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_MSGSAVEFAILED"});
}

// Only the button that applies is enabled: Start while polling is off,
// Stop while a switch is on; a press on a disabled button does nothing.
TEST_F(AlarmScalePageTest, OnlyTheButtonThatAppliesIsEnabled) {
  struct Case {
    const char* name;
    int md, io;          // the program's switches when the page opens (-1: never set)
    bool motion, input;  // the boxes checked before Start
    bool polling_after_start;
  };
  const Case cases[] = {
      {"never started, both boxes", -1, -1, true, true, true},
      {"stopped, input box only", 0, 0, false, true, true},
      {"stopped, no box", 0, 0, false, false, false},
      {"running motion polling", 1, 0, true, false, true},
      {"running input polling", 0, 1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one host, so both switches are set again before each page opens.
    host_.md = c.md;
    host_.io = c.io;
    CDlgAlarmScale page(*op_, host_);
    // Both -1 and 0 count as off, as in the host's IsAlarmPolling.
    const bool running = c.md > 0 || c.io > 0;
    EXPECT_EQ(page.StartButton()->isEnabled(), !running);
    EXPECT_EQ(page.StopButton()->isEnabled(), running);
    // The disabled button does nothing.
    QTest::mouseClick(running ? page.StartButton() : page.StopButton(), Qt::LeftButton);
    EXPECT_EQ(host_.md, c.md);
    EXPECT_EQ(host_.io, c.io);
    // Start must be enabled for the last step, so a running row is stopped first.
    if (running) {
      QTest::mouseClick(page.StopButton(), Qt::LeftButton);
      EXPECT_EQ(host_.md, 0);
      EXPECT_EQ(host_.io, 0);
      EXPECT_TRUE(page.StartButton()->isEnabled());
      EXPECT_FALSE(page.StopButton()->isEnabled());
    }
    page.MotionBox()->setChecked(c.motion);
    page.InputBox()->setChecked(c.input);
    QTest::mouseClick(page.StartButton(), Qt::LeftButton);
    // With neither box checked, Start turns no switch on, so the "stopped, no box" row keeps Start
    // enabled and Stop disabled.
    EXPECT_EQ(page.StartButton()->isEnabled(), !c.polling_after_start);
    EXPECT_EQ(page.StopButton()->isEnabled(), c.polling_after_start);
  }
}

TEST(AlarmLine, FormatsEveryChoice) {
  EXPECT_EQ(FormatAlarmLine({2, true, false}), "(2)MD1IO0");
  EXPECT_EQ(FormatAlarmLine({0, false, true}), "(0)MD0IO1");
}

}  // namespace
}  // namespace palomer::test
