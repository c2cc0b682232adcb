// CDlgSchedule: the modal week schedule editor. It edits one week plan of
// 7 days x 24 hours (day 0 Sunday, one byte per hour: 1 armed, 0 not) in a
// table: selecting cells paints them in the chosen mode (armed or not
// armed), and a day can be copied to another day or to every day. The caller
// loads a plan, runs the editor and takes the plan back after OK; Cancel
// and the close box discard every change. Values other than 0 and 1 stay as
// they are until painted or copied over, and show without a colour.
#pragma once

#include <QColor>
#include <QDialog>
#include <array>
#include <cstdint>

class CGridCtrl;
class CLabel;
class CLedButton;
class QComboBox;
class QPushButton;

namespace palomer::ui {
class WeekScheduleGrid;
}

namespace palomer {
class OperatorContext;
}

namespace palomer::config {

class CDlgSchedule : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPlanSize = 7 * 24;
  static const QColor kArmed;

  explicit CDlgSchedule(const OperatorContext& op, QWidget* parent = nullptr);

  void SetSchedule(const std::uint8_t plan[kPlanSize]);
  void GetSchedule(std::uint8_t plan[kPlanSize]) const;
  // 1 after OK, 2 after Cancel, 0 after the close box.
  int DoModal() { return exec(); }

  // The controls, for the owner's tests.
  CGridCtrl* Grid() const { return grid_; }
  CLedButton* ArmedButton() const { return armed_; }
  CLedButton* UnarmedButton() const { return unarmed_; }
  QComboBox* CopyFrom() const { return copy_from_; }
  QComboBox* CopyTo() const { return copy_to_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The colour of an unarmed hour: the window colour.
  QColor UnarmedColour() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnCopy();

  const OperatorContext& op_;
  std::array<std::uint8_t, kPlanSize> plan_{};
  palomer::ui::WeekScheduleGrid* schedule_ = nullptr;  // a child of the grid
  CLabel* title_;
  CLabel* copy_label_;
  CLabel* to_label_;
  CLedButton* armed_;
  CLedButton* unarmed_;
  CGridCtrl* grid_;
  QComboBox* copy_from_;
  QComboBox* copy_to_;
  QPushButton* copy_;
  QPushButton* ok_;
  QPushButton* cancel_;
  bool shown_ = false;
};

}  // namespace palomer::config
