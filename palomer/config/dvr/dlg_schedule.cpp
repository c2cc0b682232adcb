/*
 * Edits a week plan of armed and unarmed hours in plan_, which the week grid draws and changes in
 * place. The constructor hands plan_ to the grid, so SetSchedule, painting and day copy work on
 * the same bytes, and GetSchedule copies them out. The caller sets a plan first, runs the dialog,
 * and takes the plan back when the result is 1.
 */
#include "config/dvr/dlg_schedule.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "core/users/operator_context.h"
#include "ui/dialog_units.h"
#include "ui/grid_ctrl.h"
#include "ui/label.h"
#include "ui/led_button.h"
#include "ui/pub_skin.h"
#include "ui/week_schedule_grid.h"

namespace palomer::config {
namespace {

const QColor kBackground(98, 96, 141);
constexpr int kLedBitmap = 283;
constexpr int kLedSize = 21;

using palomer::ui::DluRect;

}  // namespace

const QColor CDlgSchedule::kArmed(0, 187, 0);

CDlgSchedule::CDlgSchedule(const OperatorContext& op, QWidget* parent)
    : QDialog(parent),
      op_(op),
      title_(new CLabel(this)),
      copy_label_(new CLabel(this)),
      to_label_(new CLabel(this)),
      armed_(new CLedButton(false, 0, true, this)),
      unarmed_(new CLedButton(false, 0, true, this)),
      grid_(new CGridCtrl(this)),
      copy_from_(new QComboBox(this)),
      copy_to_(new QComboBox(this)),
      copy_(new QPushButton(this)),
      ok_(new QPushButton(this)),
      cancel_(new QPushButton(this)) {
  setFixedSize(DluRect(0, 0, 480, 200).size());
  title_->setGeometry(DluRect(10, 6, 200, 12));
  armed_->setGeometry(DluRect(10, 22, 70, 14));
  unarmed_->setGeometry(DluRect(90, 22, 70, 14));
  grid_->setGeometry(DluRect(10, 42, 460, 110));
  copy_label_->setGeometry(DluRect(10, 160, 40, 12));
  copy_from_->setGeometry(DluRect(52, 158, 70, 14));
  to_label_->setGeometry(DluRect(128, 160, 20, 12));
  copy_to_->setGeometry(DluRect(150, 158, 70, 14));
  copy_->setGeometry(DluRect(226, 158, 50, 14));
  ok_->setGeometry(DluRect(350, 180, 55, 14));
  cancel_->setGeometry(DluRect(415, 180, 55, 14));
  // Auto-default buttons in a QDialog react to Enter, which could start a copy or close the editor
  // while the user works in the table.
  for (QPushButton* b : {copy_, ok_, cancel_}) b->setAutoDefault(false);

  // The table: 8 rows x 25 columns, hour headers and day headers fixed;
  // 0 shows the window colour, 1 the armed colour.
  const auto text = [this](const char* key) { return op_.GetLangText(key); };
  schedule_ = new palomer::ui::WeekScheduleGrid(grid_, {{0, UnarmedColour()}, {1, kArmed}});
  schedule_->SetUpGrid(text, 14);
  schedule_->Show(plan_.data());
  palomer::ui::WeekScheduleGrid::FillDayLists(copy_from_, copy_to_, text);
  copy_->setText(op_.GetLangText("IDS_STRCOPY"));

  const QString face = op_.GetLangText("IDS_FONTMSSHELLDLG");
  CpubSkin skin;
  skin.ApplyLabelStyle(*copy_label_, op_.GetLangText("IDS_STRCOPY"), face, kBackground, palomer::ui::kLabelText, true,
                       palomer::ui::kLabelFontSize);
  skin.ApplyLabelStyle(*to_label_, op_.GetLangText("IDS_TO"), face, kBackground, palomer::ui::kLabelText, true,
                       palomer::ui::kLabelFontSize);
  skin.ApplyLabelStyle(*title_, op_.GetLangText("IDS_ALARMPLANSETTING"), face, kBackground, palomer::ui::kLabelText,
                       true, palomer::ui::kLabelFontSize);
  setWindowTitle(op_.GetLangText("IDS_ALARMPLANSETTING"));
  for (CLedButton* led : {armed_, unarmed_}) {
    led->SetBkColor(kBackground);
    led->SetLedBitmap(kLedBitmap, kLedSize);
    led->SetCaptionFont(90, face);
  }
  armed_->setText(op_.GetLangText("IDS_AlARM"));
  unarmed_->setText(op_.GetLangText("IDS_NOALARM"));
  // Must follow the loop above, which gives both buttons the plain background; set earlier, the
  // armed colour would be overwritten.
  armed_->SetBkColor(kArmed);
  cancel_->setText(op_.GetLangText("IDS_CANCEL_STATIC"));
  ok_->setText(op_.GetLangText("IDS_OK_STATIC"));

  schedule_->AddPaintButton(armed_, 1);
  schedule_->AddPaintButton(unarmed_, 0);
  connect(copy_, &QPushButton::clicked, this, [this] { OnCopy(); });
  // QDialog itself ends with 0 when closed or rejected, so 2 lets the caller tell the Cancel
  // button from the close box.
  connect(ok_, &QPushButton::clicked, this, [this] { done(1); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(2); });
}

QColor CDlgSchedule::UnarmedColour() const { return palette().color(QPalette::Base); }

// Copies into the storage the grid already points at, so a redraw is enough. A null plan keeps the
// present one.
void CDlgSchedule::SetSchedule(const std::uint8_t plan[kPlanSize]) {
  if (!plan) return;
  std::copy(plan, plan + kPlanSize, plan_.begin());
  schedule_->Draw();
}

// Hands out the working bytes however the dialog ended. Cancel does not roll plan_ back, so a
// caller that reuses the dialog has to call SetSchedule again.
void CDlgSchedule::GetSchedule(std::uint8_t plan[kPlanSize]) const {
  if (plan) std::copy(plan_.begin(), plan_.end(), plan);
}

void CDlgSchedule::OnCopy() {
  // The source day's bytes as they are, values other than 0 and 1 too.
  schedule_->CopyDay(copy_from_->currentIndex(), copy_to_->currentIndex());
}

// The grid is fitted on the first show only, after the base class has handled the event; later
// shows keep its sizes.
void CDlgSchedule::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    grid_->ExpandToFit();
  }
}

// Swallows the keys by which QDialog would press its default button or, for Escape, close with 0,
// so a stray key does not end the editing.
void CDlgSchedule::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDlgSchedule::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
}

}  // namespace palomer::config
