// RecordModeForm: the controls and layout the DVR and NVR record pages share
// (the control numbers are their names): the record control group (taping
// switch 495, pack length 311 in minutes, mode 500), the channel list 268
// and record enable 494, the LED buttons that choose the paint value, the
// week schedule grid 415 with its painting, the day-copy row (347 to 286,
// button 229) and the bottom buttons (copy to channels 226; restore 317,
// save 227 and refresh 228 when the page has no row of its own). What the
// schedule values mean and where a byte shows are the page's: it gives the
// value table, the grid layout and the LED buttons.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "ui/week_schedule_grid.h"

class CGridCtrl;
class CLabel;
class CLedButton;
class QComboBox;
class QPushButton;

namespace palomer::config {

class CConfigPage;

struct RecordModeForm {
  enum Id {
    kChannel = 268, kEnable = 494, kTaping = 495, kTapingLabel = 265, kPack = 311, kMode = 500, kGrid = 415,
    kCopyFrom = 347, kCopyTo = 286, kCopyDay = 229, kCopyChannels = 226, kRestore = 317, kSave = 227,
    kRefresh = 228,
  };
  // An LED button that paints `value`: drawn on the value's own colour, or
  // on the page background.
  struct PaintButton {
    int id;
    const char* key;
    std::uint8_t value;
    bool on_own_colour;
    QRect at;
  };
  struct Options {
    std::vector<ui::WeekScheduleGrid::Value> values;
    ui::WeekScheduleGrid::Layout layout = ui::WeekScheduleGrid::PlainLayout();
    std::vector<PaintButton> buttons;  // the one of value 0 is checked at start
    int grid_font_pixels = 14;
    bool own_button_row = true;  // restore, save and refresh made here
  };

  // Makes the controls on `page`, every one named by its number.
  void Build(CConfigPage& page, const Options& options);
  // Places the bottom buttons for the page's size: with
  // a = (width / 5 + 2) * 3 and y = height - 58, copy at (a - 200, y),
  // restore, save and refresh 94 apart from a.
  void Place(const QSize& page_size);
  // The LED buttons, the day lists and the grid (scheduled mode only).
  void EnableSchedule(bool on);

  QComboBox* channel = nullptr;
  QComboBox* enable = nullptr;
  QComboBox* taping = nullptr;
  CLabel* taping_label = nullptr;
  QComboBox* pack = nullptr;
  QComboBox* mode = nullptr;
  std::vector<CLedButton*> leds;
  CGridCtrl* grid = nullptr;
  ui::WeekScheduleGrid* schedule = nullptr;  // a child of the grid
  QComboBox* copy_from = nullptr;
  QComboBox* copy_to = nullptr;
  QPushButton* copy_day = nullptr;
  QPushButton* copy_channels = nullptr;
  QPushButton* restore = nullptr;  // null with the page's own row
  QPushButton* save = nullptr;
  QPushButton* refresh = nullptr;
};

}  // namespace palomer::config
