/*
 * Translates between grid cells and the bytes of a week, which stay in the owner's memory. The
 * constructor turns the layout into a table from cell to byte offset, and drawing, painting and
 * copying all go through ByteAt to read it. Show sets the bytes, the buttons or SetPaintValue
 * choose a value, and each selection change on the grid then writes that value straight into the
 * bytes and recolours the cells.
 */
#include "ui/week_schedule_grid.h"

#include <QComboBox>
#include <QFont>
#include <algorithm>

#include "ui/grid_ctrl.h"
#include "ui/led_button.h"

namespace palomer::ui {
namespace {

constexpr const char* kShortDayKeys[WeekScheduleGrid::kDays] = {
    "IDS_SHTSUN", "IDS_SHTMON", "IDS_SHTTUE", "IDS_SHTWED", "IDS_SHTTHU", "IDS_SHTFRI", "IDS_SHTSAT"};
constexpr const char* kDayKeys[WeekScheduleGrid::kDays] = {
    "IDS_STRSUN", "IDS_STRMON", "IDS_STRTUE", "IDS_STRWES", "IDS_STRTHU", "IDS_STRFRI", "IDS_STRSAT"};

int NextRow(int day) { return day + 1; }
int NextColumn(int hour) { return hour + 1; }

}  // namespace

WeekScheduleGrid::Layout WeekScheduleGrid::PlainLayout() { return {&NextRow, &NextColumn}; }

WeekScheduleGrid::WeekScheduleGrid(CGridCtrl* grid, std::vector<Value> values, Layout layout)
    : QObject(grid), grid_(grid), values_(std::move(values)), layout_(layout) {
  // Cells that the layout leaves out keep -1 and are skipped like headers.
  byte_at_.fill(-1);
  for (int d = 0; d < kDays; ++d)
    for (int h = 0; h < kHours; ++h) {
      // The index is the cell's place and the stored number the byte's. In the plain layout day 2,
      // hour 5 shows at row 3, column 6, and both are 53; a layout with day 0 in row 7 stores 0 at
      // index 144 for its first hour.
      const int row = layout_.row_of_day(d), column = layout_.column_of_hour(h);
      if (row >= 1 && row <= kDays && column >= 1 && column <= kHours)
        byte_at_[static_cast<std::size_t>((row - 1) * kHours + column - 1)] = d * kHours + h;
    }
  connect(grid_, &CGridCtrl::selectionChanged, this, &WeekScheduleGrid::OnSelectionChanged);
}

void WeekScheduleGrid::SetUpGrid(const TextOf& text, int font_pixels) {
  grid_->SetRowCount(kDays + 1);
  grid_->SetColumnCount(kHours + 1);
  grid_->SetFixedRowCount(1);
  grid_->SetFixedColumnCount(1);
  grid_->SetEditable(false);
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(font_pixels);
  font.setWeight(QFont::DemiBold);
  grid_->setFont(font);
  for (int h = 0; h < kHours; ++h) grid_->SetItemText(0, h + 1, QString::number(h));
  for (int d = 0; d < kDays; ++d) grid_->SetItemText(d + 1, 0, text ? text(kShortDayKeys[d]) : QString());
}

int WeekScheduleGrid::ByteAt(int row, int column) const {
  if (row < 1 || row > kDays || column < 1 || column > kHours) return -1;
  return byte_at_[static_cast<std::size_t>((row - 1) * kHours + column - 1)];
}

QColor WeekScheduleGrid::ColourOf(std::uint8_t value) const {
  // The first entry wins if the table lists a value twice.
  for (const Value& v : values_)
    if (v.value == value) return v.colour;
  return other_;
}

// Only the pointer is kept: the bytes must outlive their use here, so pass null or another week
// before releasing them. After changing them from outside, call Draw.
void WeekScheduleGrid::Show(std::uint8_t* week) {
  week_ = week;
  Draw();
}

void WeekScheduleGrid::Draw() {
  for (int row = 1; row <= kDays; ++row)
    for (int column = 1; column <= kHours; ++column) {
      const int at = ByteAt(row, column);
      // An invalid colour also clears what an earlier week left on the cell.
      grid_->SetItemBkColour(row, column, week_ && at >= 0 ? ColourOf(week_[at]) : QColor());
    }
  grid_->Refresh();
}

// The value starts at 0, so a button added for 0 comes up checked. A click changes only what the
// next selection paints, not the cells selected now.
void WeekScheduleGrid::AddPaintButton(CLedButton* button, std::uint8_t value) {
  if (!button) return;
  buttons_.emplace_back(button, value);
  button->SetCheck(value == paint_ ? 1 : 0);
  connect(button, &QAbstractButton::clicked, this, [this, button] {
    for (const auto& [b, v] : buttons_)
      if (b == button) paint_ = v;
    for (const auto& [b, v] : buttons_) b->SetCheck(b == button ? 1 : 0);
  });
}

void WeekScheduleGrid::SetPaintValue(std::uint8_t value) {
  paint_ = value;
  // The first button of the value is checked, every other one not.
  bool checked = false;
  for (const auto& [b, v] : buttons_) {
    const bool on = !checked && v == value;
    checked = checked || on;
    b->SetCheck(on ? 1 : 0);
  }
}

void WeekScheduleGrid::OnSelectionChanged() {
  if (!week_) return;
  const CGridCtrl::CellRange range = grid_->GetSelectedCellRange();
  if (!range.IsValid()) return;
  const QColor colour = ColourOf(paint_);
  bool any = false;
  // Clamping drops the headers: a selection of rows 0 to 3 and columns 0 to 2 paints rows 1 to 3
  // and columns 1 to 2, six bytes.
  for (int row = std::max(1, range.min_row); row <= std::min(kDays, range.max_row); ++row)
    for (int column = std::max(1, range.min_col); column <= std::min(kHours, range.max_col); ++column) {
      const int at = ByteAt(row, column);
      if (at < 0) continue;
      week_[at] = paint_;
      grid_->SetItemBkColour(row, column, colour);
      any = true;
    }
  // Sent once, after all the bytes are written, and not for a selection of header cells alone.
  if (any) emit painted();
}

void WeekScheduleGrid::FillDayLists(QComboBox* source, QComboBox* target, const TextOf& text) {
  if (!source || !target) return;
  source->clear();
  target->clear();
  // This extra first item puts day d at index d + 1, so the list's index is the target CopyDay
  // takes.
  target->addItem(text ? text("IDS_STREVERYDAY") : QString());
  for (const char* key : kDayKeys) {
    source->addItem(text ? text(key) : QString());
    target->addItem(text ? text(key) : QString());
  }
  source->setCurrentIndex(0);
  target->setCurrentIndex(0);
}

// Source 2 with target 5 copies row 3 to row 5. Choosing the same row for both changes nothing but
// still returns true. painted() is not emitted, so the caller learns of the copy from the result.
bool WeekScheduleGrid::CopyDay(int source, int target) {
  if (!week_ || source < 0 || source >= kDays || target < 0 || target > kDays) return false;
  const int from_row = source + 1;
  for (int row = 1; row <= kDays; ++row) {
    // The source row is skipped, and target 0 lets every other row through.
    if (row == from_row || (target != 0 && row != target)) continue;
    for (int column = 1; column <= kHours; ++column) {
      const int from = ByteAt(from_row, column), to = ByteAt(row, column);
      if (from >= 0 && to >= 0) week_[to] = week_[from];
    }
  }
  Draw();
  return true;
}

}  // namespace palomer::ui
