/*
 * Collects and checks the operator's input for scenes and marks without touching any record; the
 * caller reads the fields back after the dialog was accepted. Both scene dialogs share the fields
 * and the picture reading of SceneFieldsDialog and differ in what OnOK demands. A failed check
 * shows a message and leaves the dialog open, so accept() is reached only with a name that is not
 * empty.
 */
#include "core/emap/emap_dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/device_manager/dialog_fields.h"
#include "core/emap/emap_picture.h"
#include "test_probe/test_probe.h"
#include "ui/message_box.h"

namespace palomer {
namespace {
// These limits serve the scene dialogs and the mark dialog alike, so a change here affects both
// kinds of record.
constexpr int kNameChars = 31;
constexpr int kRemarkChars = 63;

// Cancel is connected here, but OK is only returned: the caller must connect it to its own check,
// or the button does nothing.
QPushButton* AddButtons(QDialog* dialog, QGridLayout* grid, int row, const QString& ok_text,
                        const QString& cancel_text) {
  auto* ok = new QPushButton(ok_text, dialog);
  ok->setDefault(true);
  auto* cancel = new QPushButton(cancel_text, dialog);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row_layout = new QHBoxLayout;
  row_layout->addStretch();
  row_layout->addWidget(ok);
  row_layout->addWidget(cancel);
  grid->addLayout(row_layout, row, 0, 1, 3);
  return ok;
}
}  // namespace

// ---- scene dialogs ------------------------------------------------------------------

SceneFieldsDialog::SceneFieldsDialog(const TextOf& text, int browse_id, QWidget* parent)
    : QDialog(parent), text_(text) {
  name_ = new BoundedTextEdit(kNameChars, kNameChars, this);
  remark_ = new BoundedTextEdit(kRemarkChars, kRemarkChars, this);
  path_ = new QLineEdit(this);
  browse_ = new QPushButton(Text("IDS_BROWSE"), this);
  browse_->setObjectName(QString::number(browse_id));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(Text("IDS_NAME_STATIC"), this), 0, 0);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(Text("IDS_INTRUDUCTION"), this), 1, 0);
  grid->addWidget(remark_, 1, 1, 1, 2);
  grid->addWidget(new QLabel(Text("IDS_MAP"), this), 2, 0);
  grid->addWidget(path_, 2, 1);
  grid->addWidget(browse_, 2, 2);
  QPushButton* ok = AddButtons(this, grid, 3, Text("IDS_OK_STATIC"), Text("IDS_CANCEL_STATIC"));
  // The lambda calls the virtual OnOK at the time of the click, when the derived dialog is
  // complete, so the derived check runs. OnBrowse works the same way.
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
  ReportShownWhenReady(QStringLiteral("scenefields"), this,
                       {{"browse", browse_}, {"name", name_}, {"path", path_}, {"ok", ok}}, true);
}

QString SceneFieldsDialog::Name() const { return name_->text(); }
QString SceneFieldsDialog::Remark() const { return remark_->text(); }

void SceneFieldsDialog::Message(const char* key) { ui::MessageBox(this, Text(key), QStringLiteral("Palomer")); }

void SceneFieldsDialog::OnBrowse() {
  const QString path =
      QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.BMP *.bmp"));
  // A cancelled file dialog gives an empty path, and the path typed or chosen before stays.
  if (!path.isEmpty()) path_->setText(path);
}

bool SceneFieldsDialog::TakePicture() {
  // Cleared first, so that after a failed attempt HasNewPicture() does not report a picture from
  // an earlier one.
  picture_.clear();
  QByteArray bytes;
  if (ReadPictureFile(path_->text(), &bytes) != PictureRead::kOk) {
    Message("IDS_BMPFILE");
    return false;
  }
  picture_ = std::move(bytes);
  return true;
}

AddScene2MapDlg::AddScene2MapDlg(int kind, const TextOf& text, QWidget* parent)
    : SceneFieldsDialog(text, 701, parent), kind_(kind) {
  setWindowTitle(Text(kind == 1 ? "IDS_ADDSCENE" : "IDS_ADDSCENECHILD"));
  // The name starts with a default text, which the operator can confirm as it is.
  NameEdit()->setText(Text(kind == 1 ? "IDS_SCENE" : "IDS_CHILDSCENE"));
}

void AddScene2MapDlg::OnOK() {
  if (Name().isEmpty()) {
    Message("IDS_SCENENAME");
    return;
  }
  // A new scene needs a picture: an empty path goes to the reader too and is not let through as it
  // is when modifying.
  if (!TakePicture()) return;
  accept();
}

DlgEmapModifyScene::DlgEmapModifyScene(const QString& name, const QString& remark, const TextOf& text,
                                       QWidget* parent)
    : SceneFieldsDialog(text, 705, parent) {
  setWindowTitle(Text("IDS_MENU_EMAP_SCENE_MOD"));
  NameEdit()->setText(name);
  RemarkEdit()->setText(remark);
  // The path stays locked until the operator browses, so an untouched dialog has an empty path and
  // keeps the old picture.
  PathEdit()->setEnabled(false);
}

void DlgEmapModifyScene::OnBrowse() {
  // Unlocked even if the file dialog is then cancelled; the path can be typed from then on.
  PathEdit()->setEnabled(true);
  SceneFieldsDialog::OnBrowse();
}

void DlgEmapModifyScene::OnOK() {
  if (Name().isEmpty()) {
    Message("IDS_SCENE");
    return;
  }
  // No path keeps the picture; a path must name a picture that can be taken.
  if (!PathEdit()->text().isEmpty() && !TakePicture()) return;
  accept();
}

// ---- mark dialog ------------------------------------------------------------------------

DlgEmapModifyChnl::DlgEmapModifyChnl(const QString& name, const QString& remark, const TextOf& text,
                                     QWidget* parent)
    : QDialog(parent), text_(text) {
  setWindowTitle(text_("IDS_MENU_EMAP_CHNL_MOD"));
  name_ = new BoundedTextEdit(kNameChars, kNameChars, this);
  remark_ = new BoundedTextEdit(kRemarkChars, kRemarkChars, this);
  name_->setText(name);
  remark_->setText(remark);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(text_("IDS_NAME_STATIC"), this), 0, 0);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(text_("IDS_INTRUDUCTION"), this), 1, 0);
  grid->addWidget(remark_, 1, 1, 1, 2);
  QPushButton* ok = AddButtons(this, grid, 2, text_("IDS_OK_STATIC"), text_("IDS_CANCEL_STATIC"));
  connect(ok, &QPushButton::clicked, this, &DlgEmapModifyChnl::OnOK);
}

QString DlgEmapModifyChnl::Name() const { return name_->text(); }
QString DlgEmapModifyChnl::Remark() const { return remark_->text(); }

void DlgEmapModifyChnl::OnOK() {
  // The name is the only required field; an empty remark is accepted.
  if (Name().isEmpty()) {
    ui::MessageBox(this, text_("IDS_CHANELE_NAME"), QStringLiteral("Palomer"));
    return;
  }
  accept();
}

}  // namespace palomer
