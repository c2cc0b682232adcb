/*
 * Builds three skinned tab buttons on the owner window and keeps a list of pages of which one is
 * current. CreateTabButtons places the buttons from the screen width through a temporary
 * ViewScheme, and their clicks are only passed on as skinButtonClick. The pages change separately,
 * in SetCurSel, which disables and hides the old page before it shows the new one. Buttons and
 * pages are held through QPointer, since their parent windows may destroy them first.
 */
#include "ui/color_tab_ctrl.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/resource_images.h"
#include "ui/ui_texts.h"

namespace {
int T(double v) { return int(v); }  // truncation toward zero
}  // namespace

ViewScheme::Skin ViewScheme::Load(int normal, int hover, int pressed, int left, int top, int right,
                                  int bottom) {
  Skin skin;
  skin.normal = palomer::ui::LoadBitmapResource(normal);
  skin.hover = palomer::ui::LoadBitmapResource(hover);
  skin.pressed = palomer::ui::LoadBitmapResource(pressed);
  // The edges come as left, top, right and bottom with the last two exclusive, hence the
  // differences as width and height.
  skin.rect = QRect(left, top, right - left, bottom - top);
  return skin;
}

ViewScheme::Skin ViewScheme::GetPtzTabSkin() const {
  // At scale 1 on a 1920-pixel screen x_ is 1739: left is 1815 and the button spans 1812 up to
  // 1884, 72 wide, against 36 for the other two.
  const int left = T((x_ + 76) * sx_);
  return Load(156, 158, 160, left - 3, T(y_ * sy_) + 1, left + T(36 * sx_) + 33,
              T(y_ * sy_) + T(22 * sy_) + 1);
}

ViewScheme::Skin ViewScheme::GetDeviceTabSkin() const {
  const int left = T(x_ * sx_) - 3;
  return Load(150, 152, 154, left, T(y_ * sy_), left + T(36 * sx_), T(y_ * sy_) + T(22 * sy_));
}

ViewScheme::Skin ViewScheme::GetAreaTabSkin() const {
  const int left = T((x_ + 38) * sx_);
  return Load(162, 164, 166, left, T(y_ * sy_) + 1, left + T(36 * sx_),
              T(y_ * sy_) + T(22 * sy_) + 1);
}

CColorTabCtrl::CColorTabCtrl(QWidget* owner, double sx, double sy)
    : owner_(owner), sx_(sx), sy_(sy) {
  device_ = new CTabVSkinBtn();
  ptz_ = new CTabVSkinBtn();
  area_ = new CTabVSkinBtn();
  for (CTabVSkinBtn* b : {device_.data(), ptz_.data(), area_.data()})
    connect(b, &kesto::wnd::VSkinBtn::skinButtonClick, this, &CColorTabCtrl::skinButtonClick);
}

CColorTabCtrl::~CColorTabCtrl() {
  // The buttons may already be gone with their parent window.
  delete device_.data();
  delete ptz_.data();
  delete area_.data();
}

void CColorTabCtrl::CreateTabButton(const ViewScheme& scheme, Getter getter, CTabVSkinBtn* button,
                                    int id) {
  // The getter is a pointer to a virtual member, so a scheme derived from ViewScheme supplies its
  // own skin here.
  const ViewScheme::Skin skin = (scheme.*getter)();
  button->setParent(owner_);
  button->SetDlgCtrlID(id);
  button->setText(QString());
  button->setGeometry(skin.rect);
  button->SetNormalBitmap(skin.normal);
  button->SetHoverBitmap(skin.hover);
  button->SetPressedBitmap(skin.pressed);
  button->SetDisabledBitmap(skin.disabled);
  button->SetNotifyWindow(owner_, id);
  button->show();
}

int CColorTabCtrl::CreateTabButtons() {
  using palomer::ui::UiText;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : 1024;
  auto scheme = std::make_unique<ViewScheme>(screenWidth - 181, 54, sx_, sy_, 1);
  CreateTabButton(*scheme, &ViewScheme::GetDeviceTabSkin, device_, kDeviceTabId);
  CreateTabButton(*scheme, &ViewScheme::GetAreaTabSkin, area_, kAreaTabId);
  CreateTabButton(*scheme, &ViewScheme::GetPtzTabSkin, ptz_, kPtzTabId);
  device_->SetToolTipText(UiText(QStringLiteral("IDS_DEVICE")));
  device_->setText(UiText(QStringLiteral("IDS_DEVICE")));
  area_->SetToolTipText(QStringLiteral("Area list"));
  area_->setText(QStringLiteral("Area list"));
  ptz_->SetToolTipText(UiText(QStringLiteral("IDS_STRPTZCONTROL")));
  ptz_->setText(UiText(QStringLiteral("IDS_PTZ")));
  return 1;
}

int CColorTabCtrl::AddTab(QWidget* page, const QString& title) {
  items_.push_back(std::make_unique<CTabItem>(page, title));
  // current_ is already 0, so the first page needs no SetCurSel, and SetCurSel(0) right after it
  // does nothing.
  if (items_.size() == 1) {
    currentPage_ = page;
  } else if (page) {
    page->setEnabled(false);
    page->hide();
  }
  return 1;
}

void CColorTabCtrl::SetCurSel(int index) {
  if (items_.empty() || index == -1 || index == current_ || index < 0 || index >= Count()) return;
  if (current_ != -1 && currentPage_) {
    currentPage_->setEnabled(false);
    currentPage_->hide();
  }
  QWidget* page = items_[size_t(index)]->page;
  if (page) {
    page->setEnabled(true);
    page->show();
  }
  // A page already destroyed reads as null: the selection still moves, with no page shown.
  currentPage_ = page;
  current_ = index;
}

void CColorTabCtrl::ShowWindow(bool show) {
  for (CTabVSkinBtn* b : {device_.data(), ptz_.data(), area_.data()})
    if (b) b->setVisible(show);
  // Only the current page follows; the others stay hidden as AddTab and SetCurSel left them.
  if (currentPage_) currentPage_->setVisible(show);
}
