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

namespace palomer::config {
namespace {

constexpr const char* kShortDays[7] = {"IDS_SHTSUN", "IDS_SHTMON", "IDS_SHTTUE", "IDS_SHTWED",
                                       "IDS_SHTTHU", "IDS_SHTFRI", "IDS_SHTSAT"};
constexpr const char* kDays[7] = {"IDS_STRSUN", "IDS_STRMON", "IDS_STRTUE", "IDS_STRWES",
                                  "IDS_STRTHU", "IDS_STRFRI", "IDS_STRSAT"};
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
  for (QPushButton* b : {copy_, ok_, cancel_}) b->setAutoDefault(false);
  paint_colour_ = UnarmedColour();

  // The table: 8 rows x 25 columns, hour headers and day headers fixed.
  grid_->SetRowCount(8);
  grid_->SetColumnCount(25);
  grid_->SetFixedRowCount(1);
  grid_->SetFixedColumnCount(1);
  grid_->SetEditable(false);
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  grid_->setFont(font);
  for (int h = 0; h < 24; ++h) grid_->SetItemText(0, h + 1, QString::asprintf("%d", h));
  for (int d = 0; d < 7; ++d) grid_->SetItemText(d + 1, 0, op_.GetLangText(kShortDays[d]));

  copy_from_->clear();
  copy_to_->clear();
  copy_to_->addItem(op_.GetLangText("IDS_STREVERYDAY"));
  for (const char* day : kDays) {
    copy_from_->addItem(op_.GetLangText(day));
    copy_to_->addItem(op_.GetLangText(day));
  }
  copy_from_->setCurrentIndex(0);
  copy_to_->setCurrentIndex(0);
  copy_->setText(op_.GetLangText("IDS_STRCOPY"));
  unarmed_->SetCheck(1);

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
  armed_->SetBkColor(kArmed);
  cancel_->setText(op_.GetLangText("IDS_CANCEL_STATIC"));
  ok_->setText(op_.GetLangText("IDS_OK_STATIC"));

  connect(armed_, &QAbstractButton::clicked, this, [this] { SetPaintMode(true); });
  connect(unarmed_, &QAbstractButton::clicked, this, [this] { SetPaintMode(false); });
  connect(grid_, &CGridCtrl::selectionChanged, this, [this] { OnSelectionChanged(); });
  connect(copy_, &QPushButton::clicked, this, [this] { OnCopy(); });
  connect(ok_, &QPushButton::clicked, this, [this] { done(1); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(2); });
}

QColor CDlgSchedule::UnarmedColour() const { return palette().color(QPalette::Base); }

void CDlgSchedule::SetSchedule(const std::uint8_t plan[kPlanSize]) {
  if (!plan) return;
  std::copy(plan, plan + kPlanSize, plan_.begin());
  for (int d = 0; d < 7; ++d) ShowDay(d);
}

void CDlgSchedule::GetSchedule(std::uint8_t plan[kPlanSize]) const {
  if (plan) std::copy(plan_.begin(), plan_.end(), plan);
}

void CDlgSchedule::ShowDay(int day) {
  // 0 and 1 take their colours; other values keep the cell as it is.
  for (int h = 0; h < 24; ++h) {
    const std::uint8_t v = plan_[static_cast<std::size_t>(day * 24 + h)];
    if (v == 0) grid_->SetItemBkColour(day + 1, h + 1, UnarmedColour());
    if (v == 1) grid_->SetItemBkColour(day + 1, h + 1, kArmed);
  }
  grid_->Refresh();
}

void CDlgSchedule::SetPaintMode(bool armed) {
  paint_colour_ = armed ? kArmed : UnarmedColour();
  armed_->SetCheck(armed ? 1 : 0);
  unarmed_->SetCheck(armed ? 0 : 1);
}

void CDlgSchedule::OnSelectionChanged() {
  const CGridCtrl::CellRange range = grid_->GetSelectedCellRange();
  if (!range.IsValid()) return;
  const std::uint8_t value = paint_colour_ == kArmed ? 1 : 0;
  for (int row = std::max(1, range.min_row); row <= std::min(7, range.max_row); ++row)
    for (int col = std::max(1, range.min_col); col <= std::min(24, range.max_col); ++col) {
      plan_[static_cast<std::size_t>((row - 1) * 24 + col - 1)] = value;
      grid_->SetItemBkColour(row, col, paint_colour_);
    }
}

void CDlgSchedule::OnCopy() {
  const int from = copy_from_->currentIndex();
  const int to = copy_to_->currentIndex();
  if (from < 0 || from > 6 || to < 0) return;
  // The source day's bytes as they are, values other than 0 and 1 too;
  // the cells are drawn again from the plan.
  for (int day = 0; day < 7; ++day) {
    if (to != 0 && day != to - 1) continue;
    if (day == from) continue;
    for (int h = 0; h < 24; ++h) {
      const std::uint8_t v = plan_[static_cast<std::size_t>(from * 24 + h)];
      plan_[static_cast<std::size_t>(day * 24 + h)] = v;
      if (v != 0 && v != 1) grid_->SetItemBkColour(day + 1, h + 1, QColor());
    }
    ShowDay(day);
  }
}

void CDlgSchedule::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    grid_->ExpandToFit();
  }
}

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
