// What the operator clicks while a page's device call runs, clicked on the
// virtual X server as an operator does: held until the call is over, then
// taken.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "config/dvr/dlg_record_mode.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "devices/dvr_session.h"
#include "support/child_process.h"
#include "ui/grid_ctrl.h"
#include "ui/led_button.h"

namespace palomer::test {
namespace {

using config::CDlgRecordMode;

constexpr const char* kWeeks = "QZ_ZOPT_RECORDER_GetRecordSchedule";
// The byte of channel 1's Monday, hour byte 23, in the device's schedules:
// the grid's cell in row 2, column 1.
constexpr std::size_t kMondayLastByte = 8 + 23;
constexpr int kRow = 2, kColumn = 1;

// Notes the window system's mouse releases (it sees them before the page's
// worker does, being installed later).
class ReleaseSeen : public QObject {
 public:
  bool seen = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && event->spontaneous() && watched->isWindowType()) seen = true;
    return false;
  }
};

TEST(HeldInputTest, AScheduleCellClickedDuringSaveIsInTheNextSave) {
  FakeOperator op{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages;
  config::CallWorker worker;
  DvrUnderTest dvr(10, 4);
  auto page = ShownPage<CDlgRecordMode>(op, worker, dvr.session, {800, 600});
  ASSERT_EQ(page->LoadParams(), 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get(), 60000));
  for (CLedButton* led : page->Form().leds)
    if (led->GetDlgCtrlID() == CDlgRecordMode::kIdPaintNormal) led->click();  // a click paints 1
  ASSERT_EQ(page->Schedule(0).week[23], 0);
  CGridCtrl* grid = page->Form().grid;
  const QPoint cell = grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(kRow, kColumn)).center());

  // The first call of Save (the attributes) waits for the device; the
  // operator clicks the cell meanwhile, then the device answers.
  auto gate = std::make_shared<dvrsim::ReplyGate>();
  dvr.sim->mctp().PushScript({.hold = gate});
  ReleaseSeen release;
  bool clicked = false;
  QTimer hand;
  QObject::connect(&hand, &QTimer::timeout, [&] {
    if (!clicked && gate->Held() > 0) {
      qApp->installEventFilter(&release);
      clicked = RunCommand({"xdotool", "mousemove", std::to_string(cell.x()), std::to_string(cell.y()), "click",
                            "1"}) == 0;
      if (!clicked) gate->Open();
    } else if (clicked && release.seen) {
      gate->Open();
    }
  });
  hand.start(10);
  ClickButton(page->SaveButton());  // returns once Save is over
  hand.stop();
  qApp->removeEventFilter(&release);
  ASSERT_TRUE(clicked) << "xdotool failed";
  EXPECT_EQ(MessageTexts(messages), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(StoredRecord(dvr, kWeeks).at(kMondayLastByte), 0) << "the Save sent the cell as it was";

  // The click is taken once the call is over, and the next Save sends it.
  EXPECT_TRUE(WaitFor([&] { return page->Schedule(0).week[23] == 1; })) << "the click was lost";
  messages.seen.clear();
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(StoredRecord(dvr, kWeeks).at(kMondayLastByte), 1);
}

}  // namespace
}  // namespace palomer::test
