/*
 * Builds the settings window and its page for the capture and watermark folders. CSettingsDlg sets
 * up the skin, the tab control and the page; CSettingsTab paints the tabs. CPathPage creates its
 * controls in code and keeps them in a map by id, through which its own methods and the dialog
 * reach them. Paths come from PlayerFolders when the page is built and go back only on Confirm;
 * browsing changes just the edit field.
 */
#include "settings_dlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>

#include "test_probe/test_probe.h"
#include "no_menu_edit.h"
#include "player_folders.h"
#include "player_texts.h"
#include "skin_button.h"
#include "ui/resource_images.h"

namespace {

// One hook serves all pages of the process. It starts empty, which makes OnBrowse open the real
// folder dialog.
std::function<QString(QWidget*)>& BrowseHook() {
  static std::function<QString(QWidget*)> hook;
  return hook;
}

// Works on a copy of the palette, so the widget's other colours are kept.
void TextColour(QWidget* w, QPalette::ColorRole role, QColor colour) {
  QPalette p = w->palette();
  p.setColor(role, colour);
  w->setPalette(p);
}

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

}  // namespace

void CPathPage::SetBrowseHook(std::function<QString(QWidget*)> hook) { BrowseHook() = std::move(hook); }

CPathPage::CPathPage(PlayerFolders* folders, QWidget* parent) : QWidget(parent), folders_(folders) {
  using kvplayer::GetUiText;
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  setFont(font);
  // Creates a label and enters it in controls_. The page is the parent and owns it; the map only
  // points to it.
  auto label = [this](int id, const QString& text, QRect at) {
    auto* l = new QLabel(text, this);
    l->setGeometry(at);
    TextColour(l, QPalette::WindowText, QColor(0x99, 0x99, 0x99));
    controls_[id] = l;
    return l;
  };
  caption_ = label(kIdCaption, GetUiText(QStringLiteral("IDS_STATIC_SNAPINFO")), QRect(13, 14, 305, 21));
  label(kIdCaptureTitle, GetUiText(QStringLiteral("IDS_CAPTURE_TITLE")), QRect(13, 45, 71, 21));
  // The watermark row is built like the capture row and then hidden, because OnConfirm still reads
  // its edit field.
  label(kIdWatermarkTitle, GetUiText(QStringLiteral("IDS_TAB_WATERMARK")), QRect(13, 72, 71, 21))->hide();
  for (const auto& [id, y] : {std::pair{kIdCaptureEdit, 45}, std::pair{kIdWatermarkEdit, 72}}) {
    auto* edit = new CNoMenuEdit(this);
    edit->SetDlgCtrlID(id);
    edit->setGeometry(84, y, 234, 21);
    edit->setFrame(false);
    TextColour(edit, QPalette::Base, QColor(168, 168, 168));
    controls_[id] = edit;
  }
  Edit(kIdWatermarkEdit)->hide();
  struct ButtonPlace {
    int id;
    const char* key;
    QRect at;
  };
  for (const ButtonPlace& b : {ButtonPlace{kIdCaptureBrowse, "IDS_BTN_BROWSER", QRect(325, 45, 65, 21)},
                               ButtonPlace{kIdWatermarkBrowse, "IDS_BTN_BROWSER", QRect(325, 72, 65, 21)},
                               ButtonPlace{kIdConfirm, "IDS_BTN_CONFIRM", QRect(200, 99, 65, 21)},
                               ButtonPlace{kIdCancel, "IDS_BTN_CLEAR", QRect(300, 99, 65, 21)}}) {
    auto* button = new CxSkinButton(this);
    button->SetDlgCtrlID(b.id);
    // The size has to be set before SetSkin: in draw mode 1 that call takes the button's current
    // rectangle as its shape.
    button->setGeometry(b.at);
    // Pictures 198, 199 and 197 are normal, pressed and hovered. The first 0 makes the disabled
    // state use the normal picture, the second means no focus picture; 200 is the mask, and mode 1
    // stretches the pictures to the button.
    button->SetSkin(198, 199, 197, 0, 0, 200, 1, 0, 0);
    button->setText(GetUiText(QString::fromLatin1(b.key)));
    button->SetTextColor(QColor(204, 204, 204));
    controls_[b.id] = button;
  }
  controls_[kIdWatermarkBrowse]->hide();
  connect(static_cast<CxSkinButton*>(controls_[kIdCaptureBrowse]), &QAbstractButton::clicked, this,
          &CPathPage::OnBrowse);
  connect(static_cast<CxSkinButton*>(controls_[kIdConfirm]), &QAbstractButton::clicked, this, &CPathPage::OnConfirm);
  connect(static_cast<CxSkinButton*>(controls_[kIdCancel]), &QAbstractButton::clicked, this, &CPathPage::cancelled);
  // Without folders both fields stay empty.
  if (folders_) {
    Edit(kIdCaptureEdit)->setText(folders_->GetCapturePath());
    Edit(kIdWatermarkEdit)->setText(folders_->GetWatermarkPath());
  }
}

QWidget* CPathPage::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

// Gives null for an unknown id and also for a control that is not an edit field, such as
// kIdCaption.
CNoMenuEdit* CPathPage::Edit(int id) const { return qobject_cast<CNoMenuEdit*>(Control(id)); }

void CPathPage::OnBrowse() {
  QString folder;
  if (const auto& hook = BrowseHook())
    folder = hook(this);
  else
    folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Pleae select the folder"), QString(),
                                               QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // An empty answer means the choice was cancelled, so the field keeps its text.
  if (folder.isEmpty()) return;
  // "/home/u/snap" becomes "/home/u/snap/"; a root folder "/" stays as it is.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  Edit(kIdCaptureEdit)->setText(folder);
}

void CPathPage::OnConfirm() {
  using kvplayer::GetUiText;
  const QString capture = Edit(kIdCaptureEdit)->text();
  const QString watermark = Edit(kIdWatermarkEdit)->text();
  QString result;
  // Leaves before the caption is touched, so no result is shown when there is nowhere to store.
  if (!folders_) return;
  // Both paths must be existing folders before either is stored. A missing watermark folder gives
  // IDS_ERR_FILEPATH even when the capture folder exists.
  if (IsFolder(capture) && IsFolder(watermark)) {
    // A setter reports success with 0. The watermark path is stored only after the capture path
    // has been accepted.
    if (folders_->SetCapturePath(capture) != 0)
      result = GetUiText(QStringLiteral("IDS_ERR_SAVEFILE"));
    else if (folders_->SetWatermarkPath(watermark) != 0)
      result = GetUiText(QStringLiteral("IDS_ERR_SAVEFILE"));
    else
      result = GetUiText(QStringLiteral("IDS_OK_SAVEFILE"));
  } else {
    result = GetUiText(QStringLiteral("IDS_ERR_FILEPATH"));
  }
  caption_->setText(result);
  update();
}

void CPathPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(77, 77, 77)); }

// Accepting these keys keeps them from travelling up to the dialog, where QDialog would close on
// Escape and press a default button on Return or Enter.
void CPathPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CSettingsTab::DrawMainBorder(const DrawItemStruct& d) { d.painter->fillRect(d.rcItem, Qt::black); }

void CSettingsTab::DrawItemBorder(const DrawItemStruct& d) {
  // The selected tab's background ends one pixel higher than its item rectangle.
  QRect r = d.rcItem;
  if (d.selected) r.setBottom(r.bottom() - 1);
  d.painter->fillRect(r, BkColor());
}

// An unselected tab's rectangle grows by three pixels in height and every tab loses three at the
// left: a 60 by 20 item gives a picture of 57 by 20 when selected and 57 by 23 otherwise. The
// picture starts at y 0, whatever the item's top is.
void CSettingsTab::DrawItem(const DrawItemStruct& d) {
  QRect r = d.rcItem;
  if (!d.selected) r.adjust(0, -2, 0, 1);
  r.setLeft(r.left() + 3);
  const QImage picture = palomer::ui::LoadBitmapResource(d.selected ? 196 : 195);
  d.painter->setRenderHint(QPainter::SmoothPixmapTransform);
  d.painter->drawImage(QRect(r.left(), 0, r.width(), r.height()), picture);
  d.painter->setPen(d.selected ? QColor(255, 204, 50) : QColor(0x99, 0x99, 0x99));
  d.painter->drawText(r.adjusted(3, 5, -3, 0), Qt::AlignCenter, ItemText(d.itemId).left(99));
}

// The cast finds the window behind the PlayerFolders interface to use as parent. Null folders, or
// ones that are no widget, give a dialog without a parent.
CSettingsDlg::CSettingsDlg(PlayerFolders* folders) : CSkinDialog(dynamic_cast<QWidget*>(folders)) {
  InitSkin(kSettingsSkin);
  LayoutFrame(kSettingsSkin);
  tab_ = new CSettingsTab(this);
  tab_->SetDlgCtrlID(kIdTab);
  AddControl(kIdTab, tab_);
  tab_->InsertItem(0, kvplayer::GetUiText(QStringLiteral("IDS_TAB_PATH")));
  tab_->SetPaintStyle(2);
  auto* info = new QLabel(this);
  info->setGeometry(21, 210, 406, 18);
  TextColour(info, QPalette::WindowText, QColor(255, 51, 51));
  // The page uses 1026 for its watermark edit as well; the page keeps its own map, so the two do
  // not meet.
  AddControl(kIdInfo, info);
  // The tab control needs its final size before DisplayRect and GetItemRect are asked, as the page
  // is placed from their answers.
  tab_->setGeometry(11, 43, 406, 159);
  const QRect display = tab_->DisplayRect();
  page_ = new CPathPage(folders, tab_);
  const int x = tab_->GetItemRect(0).left();
  const int y = display.top() + 1;
  // QRect's right() is left plus width minus 1, here 405. With x at 2 the page is 402 wide and
  // covers columns 2 to 403, leaving two free at the right; the bottom works the same way.
  page_->setGeometry(x, y, tab_->rect().right() - x - 1, tab_->rect().bottom() - y - 1);
  page_->show();
  tab_->SetBkColor(QColor(82, 82, 82));
  SetTitle(kvplayer::GetUiText(QStringLiteral("IDS_BTN_SYSTEM")));
  // The page cannot close the dialog itself; its cancelled signal does so through reject.
  connect(page_, &CPathPage::cancelled, this, &QDialog::reject);
}

void CSettingsDlg::showEvent(QShowEvent* event) {
  CSkinDialog::showEvent(event);
  palomer::ReportShownWhenReady(QStringLiteral("settings"), this,
                       {{"confirm", page_->Control(CPathPage::kIdConfirm)},
                        {"cancel", page_->Control(CPathPage::kIdCancel)},
                        {"capture", page_->Control(CPathPage::kIdCaptureEdit)}});
}
