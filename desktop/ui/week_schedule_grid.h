// WeekScheduleGrid: a week of hours, 7 rows of 24 bytes (one value per
// hour), shown and painted on a CGridCtrl of 8 x 25 cells: a header row of
// the hours "0" .. "23", a header column of short day names, one cell per
// hour. What the values mean is the owner's: a table gives each value its
// cell colour, and a layout says in which grid row and column the byte of
// week row d and hour h shows. A value outside the table shows the colour
// the owner gives such values (none by default) and stays as it is until it
// is painted or copied over.
//
// Selecting cells paints them: every hour cell inside the rectangle that
// covers the selection takes the paint value, in the bytes and on the grid;
// header cells never do. The paint buttons (LED buttons) are one radio
// group: a click checks the button, unchecks the others and chooses its
// value. A day copy gives grid rows the bytes of another grid row.
//
// The bytes are the owner's (the schedule of its current channel); with
// none shown, nothing is painted or copied.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CGridCtrl;
class CLedButton;
class QComboBox;

namespace palomer::ui {

class WeekScheduleGrid : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDays = 7, kHours = 24, kWeekBytes = kDays * kHours;

  struct Value {
    std::uint8_t value;
    QColor colour;
  };
  // Where the byte of week row `day` (0..6) and hour `hour` (0..23) shows:
  // grid row 1..7 and grid column 1..24. Each must be a one-to-one map.
  struct Layout {
    int (*row_of_day)(int day);
    int (*column_of_hour)(int hour);
  };
  // Week row d in grid row d + 1, hour h in grid column h + 1.
  static Layout PlainLayout();
  using TextOf = std::function<QString(const char* key)>;

  // Lives as long as `grid` (its parent).
  WeekScheduleGrid(CGridCtrl* grid, std::vector<Value> values, Layout layout = PlainLayout());

  // Shapes the grid: 8 rows and 25 columns with one fixed row and column,
  // hour headers "0" .. "23", the short day names "IDS_SHTSUN" ..
  // "IDS_SHTSAT" down the side, cells not editable, a face of
  // `font_pixels` pixels and weight 600.
  void SetUpGrid(const TextOf& text, int font_pixels);
  // The colour of values outside the table (invalid: no colour).
  void SetOtherColour(const QColor& colour) { other_ = colour; }

  // The bytes to show and paint (kWeekBytes of them), or null; draws them.
  void Show(std::uint8_t* week);
  // Sets every hour cell from the bytes (no bytes: every cell no colour).
  void Draw();

  // The paint value and the LED button that chooses it.
  void AddPaintButton(CLedButton* button, std::uint8_t value);
  void SetPaintValue(std::uint8_t value);
  std::uint8_t PaintValue() const { return paint_; }
  // The table's colour of a value, or the colour of other values.
  QColor ColourOf(std::uint8_t value) const;

  // Fills the day-copy lists: the source with "IDS_STRSUN" .. "IDS_STRSAT",
  // the target with "IDS_STREVERYDAY" and the same days; both at item 0.
  static void FillDayLists(QComboBox* source, QComboBox* target, const TextOf& text);
  // Copies grid row source + 1 (source 0..6 as the source list reads) to
  // grid row `target` (1..7), or to every row for target 0, byte for byte,
  // and draws. False (nothing done) without bytes or for an index outside.
  bool CopyDay(int source, int target);

  // The byte offset a grid cell shows, -1 for a header cell or none.
  int ByteAt(int row, int column) const;

 signals:
  // Cells were painted into the bytes.
  void painted();

 private:
  void OnSelectionChanged();

  CGridCtrl* grid_;
  std::vector<Value> values_;
  Layout layout_;
  QColor other_;
  // The byte offset of each hour cell, by (row - 1) * kHours + column - 1.
  std::array<int, kWeekBytes> byte_at_{};
  std::uint8_t* week_ = nullptr;
  std::uint8_t paint_ = 0;
  std::vector<std::pair<CLedButton*, std::uint8_t>> buttons_;
};

}  // namespace palomer::ui
