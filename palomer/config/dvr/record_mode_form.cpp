/*
 * Creates the widgets of a recording page at fixed pixel positions, fills the lists whose entries
 * do not depend on the device, and ties the LED buttons and the day-copy lists to the week grid.
 * Build has to run first: it stores the widget pointers in the form's fields, which Place and
 * EnableSchedule then use. Place can be called again whenever the page size changes. The code here
 * reads no settings and connects no button itself, so loading values and handling clicks is left
 * to the page.
 */
#include "config/dvr/record_mode_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include "config/page/config_page.h"
#include "ui/grid_ctrl.h"
#include "ui/label.h"
#include "ui/led_button.h"

namespace palomer::config {
namespace {

constexpr int kLedBitmap = 283, kLedSize = 21, kLedPointTenths = 128;
constexpr int kLabelX = 80, kListX = 205, kListWidth = 125;

}  // namespace

// Call it once per form: a second call would make a second set of widgets and append to leds. The
// widgets have the page or the grid as parent and are deleted with it, so the fields do not own
// them.
void RecordModeForm::Build(CConfigPage& page, const Options& options) {
  auto label = [&page](int id, const char* key, const QRect& at) {
    CLabel* l = page.AddLabel(key, QRect());
    l->setObjectName(QString::number(id));
    l->setGeometry(at);
    return l;
  };
  auto list = [&page](int id, const QRect& at) {
    auto* box = new QComboBox(&page);
    box->setObjectName(QString::number(id));
    box->setGeometry(at);
    return box;
  };
  auto button = [&page](int id, const char* key) {
    QPushButton* b = page.AddButton(key, QRect());
    b->setObjectName(QString::number(id));
    return b;
  };

  auto* group = new QGroupBox(&page);
  group->setObjectName(QStringLiteral("496"));
  group->setGeometry(72, 48, 620, 116);
  label(498, "IDS_RECCTRLPARA", {kLabelX, 30, 300, 20});
  taping_label = label(kTapingLabel, "IDS_STATTAPING", {kLabelX, 70, 120, 20});
  taping = list(kTaping, {kListX, 70, kListWidth, 20});
  label(497, "IDS_PACK", {kLabelX, 98, 120, 20});
  pack = list(kPack, {kListX, 98, kListWidth, 20});
  label(572, "IDS_PACKUNIT", {345, 101, 80, 20});
  label(499, "IDS_STRSCHEDULE", {kLabelX, 126, 120, 20});
  mode = list(kMode, {kListX, 126, kListWidth, 20});
  label(260, "IDS_CHANNEL", {kLabelX, 180, 70, 20});
  channel = list(kChannel, {kListX, 178, kListWidth, 20});
  label(261, "IDS_STATRECENABLE", {kLabelX, 210, 140, 30});
  enable = list(kEnable, {kListX, 208, kListWidth, 30});
  label(566, "IDS_STR_RECMODE_SCHEDULE", {kLabelX, 250, 300, 20});
  // Starts left of the other labels so that its caption fits before the
  // LED buttons.
  label(567, "IDS_STATRECTYPE", {40, 278, 138, 20});

  // Closed is entry 0 and open is entry 1, so the list index works as an off/on flag.
  for (QComboBox* onoff : {enable, taping})
    onoff->addItems({page.Text("IDS_STRCLOSE"), page.Text("IDS_STROPEN")});
  // The index maps to minutes as 15 x (index + 1): index 2 is 45.
  pack->addItems({QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60")});
  mode->addItems({page.Text("IDS_STRTIMEREC"), page.Text("IDS_STRBOOTREC")});
  // The channel list is missing here because it is still empty; the page adds its entries.
  for (QComboBox* box : {enable, taping, pack, mode}) box->setCurrentIndex(0);

  grid = new CGridCtrl(&page);
  grid->setObjectName(QString::number(kGrid));
  grid->setGeometry(40, 306, 699, 170);
  // The schedule becomes a child of the grid, so the grid is made first. Its colours are used
  // below for the grid background and the LED buttons, so it must exist before them.
  schedule = new ui::WeekScheduleGrid(grid, options.values, options.layout);
  const auto text = [&page](const char* key) { return page.Text(key); };
  schedule->SetUpGrid(text, options.grid_font_pixels);
  grid->SetGridBkColor(schedule->ColourOf(0));

  const QString face = page.Text("IDS_FONTMSSHELLDLG");
  for (const PaintButton& p : options.buttons) {
    auto* led = new CLedButton(false, 0, true, &page);
    led->SetDlgCtrlID(p.id);
    led->setObjectName(QString::number(p.id));
    led->SetLedBitmap(kLedBitmap, kLedSize);
    led->SetCaptionFont(kLedPointTenths, face);
    led->SetBkColor(p.on_own_colour ? schedule->ColourOf(p.value) : kPageBackground);
    led->setText(page.Text(p.key));
    led->setGeometry(p.at);
    schedule->AddPaintButton(led, p.value);
    leds.push_back(led);
  }
  // Set after the loop, so that the button painting value 0 is already registered and can show as
  // checked.
  schedule->SetPaintValue(0);

  constexpr int kCopyRow = 488;
  label(416, "IDS_STRCOPY", {kLabelX, kCopyRow, 45, 20});
  copy_from = list(kCopyFrom, {128, kCopyRow, 80, 20});
  label(417, "IDS_TO", {216, kCopyRow, 25, 20});
  copy_to = list(kCopyTo, {244, kCopyRow, 80, 20});
  ui::WeekScheduleGrid::FillDayLists(copy_from, copy_to, text);
  copy_day = button(kCopyDay, "IDS_STRCOPY");
  copy_day->setGeometry(332, kCopyRow, 80, 22);

  copy_channels = button(kCopyChannels, "IDS_STRSETCOPY");
  // Without its own row the three pointers stay null, and Place skips them.
  if (options.own_button_row) {
    restore = button(kRestore, "IDS_RESTORE");
    save = button(kSave, "IDS_STRMAIN_SETUP");
    refresh = button(kRefresh, "IDS_CHLREFRESH");
  }
  Place(page.size());
}

void RecordModeForm::Place(const QSize& page_size) {
  // The division is whole: a page of 800 x 600 gives a = 486 and y = 542, so copy starts at x =
  // 286 and the others at 486, 580 and 674.
  const int a = (page_size.width() / 5 + 2) * 3, y = page_size.height() - 58;
  if (copy_channels) copy_channels->setGeometry(a - 200, y, 153, 23);
  QPushButton* row[3] = {restore, save, refresh};
  for (int i = 0; i < 3; ++i)
    if (row[i]) row[i]->setGeometry(a + 94 * i, y, 90, 30);
}

// Needs a finished Build, since the lists and the grid are used without a null test.
void RecordModeForm::EnableSchedule(bool on) {
  for (CLedButton* led : leds) led->setEnabled(on);
  copy_from->setEnabled(on);
  copy_to->setEnabled(on);
  grid->setEnabled(on);
}

}  // namespace palomer::config
