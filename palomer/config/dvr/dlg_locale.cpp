/*
 * Runs a dialog in which the operator marks motion areas on a grid over a still picture. The
 * caller sets grid and mask, runs DoModal and reads the mask back. In between the selection lives
 * in rows_, the form shared by the base and its two variants; each variant supplies the area
 * widget, the picture source and the passing of rows to and from the widget. In mode 1 rows_ goes
 * to the widget before the dialog opens and is replaced on Set, while Cancel leaves it alone.
 */
#include "config/dvr/dlg_locale.h"

#include <QPushButton>

#include "config/dvr/select_static.h"
#include "core/users/operator_context.h"
#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "ui/dialog_units.h"

namespace palomer::config {

MotionAreaEditor::MotionAreaEditor(const OperatorContext* op, int stride, QWidget* parent)
    : QDialog(parent), op_(op), stride_(stride), columns_(stride) {
  const QRect client = palomer::ui::DluRect(0, 0, 217, 175);
  setFixedSize(client.size());
  clear_ = new QPushButton(QStringLiteral("CLEAR"), this);
  set_ = new QPushButton(QStringLiteral("SET"), this);
  cancel_ = new QPushButton(QStringLiteral("CANCEL"), this);
  clear_->setGeometry(palomer::ui::DluRect(7, 156, 50, 14));
  set_->setGeometry(palomer::ui::DluRect(105, 156, 50, 14));
  cancel_->setGeometry(palomer::ui::DluRect(160, 156, 50, 14));
  clear_->setObjectName(QString::number(kIdClear));
  set_->setObjectName(QString::number(kIdSet));
  cancel_->setObjectName(QString::number(kIdCancel));
  for (QPushButton* b : {clear_, set_, cancel_}) b->setAutoDefault(false);
  // Area() comes from the variant, which does not exist yet while this constructor runs, so it is
  // asked for only on the click. For the same reason each variant calls Build from its own
  // constructor.
  connect(clear_, &QPushButton::clicked, this, [this] { Area()->Clear(); });
  connect(set_, &QPushButton::clicked, this, [this] { OnSet(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void MotionAreaEditor::Build(AreaSelector* area) {
  area->setObjectName(QString::number(kIdArea));
  area->setGeometry(palomer::ui::DluRect(7, 7, 203, 146));
}

QString MotionAreaEditor::Text(const char* key) const { return op_ ? op_->GetLangText(key) : QString(); }

void MotionAreaEditor::SetGrid(int mode, int columns, int rows, int /*reserved*/) {
  mode_ = mode;
  // Both sizes are forced into range: 0 becomes 1, and more columns than stride_ become stride_.
  columns_ = columns < 1 ? 1 : (columns > stride_ ? stride_ : columns);
  grid_rows_ = rows < 1 ? 1 : (rows > kMotionRows ? kMotionRows : rows);
}

void MotionAreaEditor::SetAreaMask(const std::uint8_t mask[kMotionMaskBytes]) {
  if (!mask) return;
  MotionMask m{};
  std::copy(mask, mask + kMotionMaskBytes, m.begin());
  // The mask is unpacked by stride_ alone, so this may be called before or after SetGrid.
  // GetAreaMask also uses the grid size.
  rows_ = MotionMaskToRows(m, stride_);
}

void MotionAreaEditor::GetAreaMask(std::uint8_t mask[kMotionMaskBytes]) const {
  if (!mask) return;
  const MotionMask m = MotionRowsToMask(rows_, stride_, columns_, grid_rows_);
  std::copy(m.begin(), m.end(), mask);
}

void MotionAreaEditor::Prepare() {
  AreaSelector* area = Area();
  area->setGeometry(palomer::ui::DluRect(7, 7, 203, 146));
  area->SetGrid(columns_, grid_rows_);
  // Clearing has to come before ShowSelection, or it would wipe the areas just shown.
  area->Clear();
  if (mode_ == 1) {
    ShowSelection(rows_);
    setWindowTitle(Text("IDS_STRMOTION"));
  }
  LoadPicture();
  clear_->setText(Text("IDS_STR_MDAREA_CLEAR"));
  set_->setText(Text("IDS_STR_MDAREA_SET"));
  cancel_->setText(Text("IDS_STR_MDAREA_CANCEL"));
}

int MotionAreaEditor::DoModal() {
  Prepare();
  return exec();
}

void MotionAreaEditor::LoadPicture() {
  std::vector<std::uint8_t> pixels;
  unsigned width = 0, height = 0;
  // A failed capture is no error: the dialog still opens and areas can be marked, only without a
  // new picture.
  if (!Capture(&pixels, &width, &height)) return;
  const std::vector<std::uint8_t> bmp = SnapshotBmp(pixels, width, height, AreaSelector::kPictureBytes);
  if (!bmp.empty()) Area()->SetPicture(bmp.data(), bmp.size());
}

void MotionAreaEditor::OnSet() {
  // In other modes Set closes the dialog as accepted, with rows_ unchanged.
  if (mode_ == 1) rows_ = TakeSelection();
  accept();
}

QPushButton* MotionAreaEditor::Button(int id) const {
  switch (id) {
    case kIdClear: return clear_;
    case kIdSet: return set_;
    case kIdCancel: return cancel_;
    default: return nullptr;
  }
}

// ---- DVR variant

CDlgLocaleDVR::CDlgLocaleDVR(const OperatorContext* op, QWidget* parent)
    : MotionAreaEditor(op, kColumns, parent), area_(new CSelectStaticDVR(this)) {
  Build(area_);
}

AreaSelector* CDlgLocaleDVR::Area() const { return area_; }

bool CDlgLocaleDVR::Capture(std::vector<std::uint8_t>* pixels, unsigned* width, unsigned* height) {
  return session_ && session_->CaptureImage(Channel(), pixels, width, height, 1);
}

void CDlgLocaleDVR::ShowSelection(const MotionRows& rows) {
  std::uint16_t masks[kMotionRows];
  // This widget takes 16 bits a row, so higher bits of a row are dropped; TakeSelection widens
  // them again.
  for (int r = 0; r < kMotionRows; ++r) masks[r] = static_cast<std::uint16_t>(rows[static_cast<size_t>(r)]);
  area_->SetSelection(masks);
}

MotionRows CDlgLocaleDVR::TakeSelection() const {
  std::uint16_t masks[kMotionRows] = {};
  area_->GetSelection(masks);
  MotionRows rows{};
  for (int r = 0; r < kMotionRows; ++r) rows[static_cast<size_t>(r)] = masks[r];
  return rows;
}

// ---- camera variant

CDlgLocale::CDlgLocale(const OperatorContext* op, QWidget* parent)
    : MotionAreaEditor(op, kColumns, parent), area_(new CSelectStatic(this)) {
  Build(area_);
}

AreaSelector* CDlgLocale::Area() const { return area_; }

bool CDlgLocale::Capture(std::vector<std::uint8_t>* pixels, unsigned* width, unsigned* height) {
  // The kind decides which session is asked. A missing session or another kind gives false, and
  // LoadPicture then sets no picture.
  if (kind_ == kKindDvr) return dvr_ && dvr_->CaptureImage(Channel(), pixels, width, height, 1);
  if (kind_ == kKindCamera) return camera_ && camera_->CaptureImage(Channel(), pixels, width, height, 1);
  return false;
}

// The widget takes rows in the form of MotionRows, so unlike the DVR variant nothing is converted.
void CDlgLocale::ShowSelection(const MotionRows& rows) { area_->SetSelection(rows.data()); }

MotionRows CDlgLocale::TakeSelection() const {
  MotionRows rows{};
  area_->GetSelection(rows.data());
  return rows;
}

}  // namespace palomer::config
