/*
 * Asks the operator for one name and keeps it for the caller. The base dialog builds the field and
 * buttons; its OK handler passes the text to the virtual Accepts, and only an accepted text is
 * stored and closes the dialog. The derived dialogs supply the limits, the title and their own
 * test. Name() is therefore meaningful only after the dialog was accepted; before that it is
 * empty.
 */
#include "core/device_manager/name_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "test_probe/test_probe.h"
#include "core/device_manager/dialog_fields.h"
#include "ui/message_box.h"
#include "ui/ui_texts.h"

using palomer::ui::UiText;

namespace {

// Qt counts UTF-16 units, each at most three bytes in UTF-8, so 31 of them need at most 93 bytes
// and the character limit is met before the byte limit.
constexpr int kAreaNameChars = 31;
constexpr int kAreaNameBytes = 127;  // the name field of an area record holds 127 bytes
constexpr int kFileNameChars = 63;
// Here the byte limit can come first: 21 characters of three bytes each already fill it.
constexpr int kFileNameBytes = 63;

// Tells the operator to type a name; false for an empty name.
bool RequireName(QWidget* dialog, const QString& name) {
  if (!name.isEmpty()) return true;
  palomer::ui::MessageBox(dialog, UiText(QStringLiteral("IDS_INPUT_NAME")), UiText(QStringLiteral("IDS_TIP")),
                          palomer::ui::kMbOk, palomer::ui::kIconInformation);
  return false;
}

}  // namespace

NameDialogBase::NameDialogBase(int max_chars, int max_bytes, QWidget* parent) : QDialog(parent) {
  palomer::ApplyDeviceDialogLook(this);
  edit_ = new palomer::BoundedTextEdit(max_chars, max_bytes, this);
  ok_ = new QPushButton(UiText(QStringLiteral("IDS_OK_STATIC")), this);
  ok_->setDefault(true);
  auto* cancel = new QPushButton(UiText(QStringLiteral("IDS_CANCEL_STATIC")), this);
  // OK goes to OnOK and not straight to accept(), or a refused name would close the dialog all the
  // same.
  connect(ok_, &QPushButton::clicked, this, &NameDialogBase::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->addWidget(palomer::WhiteLabel(UiText(QStringLiteral("IDS_NAME_STATIC")), this), 0, 0);
  layout->addWidget(edit_, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 1, 0, 1, 2);
  edit_->setFocus();
}

bool NameDialogBase::Accepts(const QString&) { return true; }

void NameDialogBase::OnOK() {
  const QString name = edit_->text();
  if (!Accepts(name)) return;
  name_ = name;
  accept();
}

CDlgGroupAdd::CDlgGroupAdd(bool project_mode, QWidget* parent)
    : NameDialogBase(kAreaNameChars, kAreaNameBytes, parent), project_mode_(project_mode) {
  setWindowTitle(UiText(project_mode ? QStringLiteral("IDS_MENU_PJT_ADD") : QStringLiteral("IDS_MENU_GROUP_ADD")));
}

bool CDlgGroupAdd::Accepts(const QString& name) { return RequireName(this, name); }

CDlgGroupMod::CDlgGroupMod(const palomer::_GroupInfo& area, QWidget* parent)
    : NameDialogBase(kAreaNameChars, kAreaNameBytes, parent) {
  setWindowTitle(UiText(QStringLiteral("IDS_MENU_MODIFY")));
  // FieldText decodes the stored bytes, so an old name in GBK is also shown as readable text.
  NameEdit()->setText(palomer::FieldText(area.name));
}

bool CDlgGroupMod::Accepts(const QString& name) { return RequireName(this, name); }

CDlgFileName::CDlgFileName(QWidget* parent) : NameDialogBase(kFileNameChars, kFileNameBytes, parent) {
  setWindowTitle(QStringLiteral("Save"));
}

bool CDlgFileName::Accepts(const QString& name) {
  if (palomer::IsSafeFileName(name)) return true;
  palomer::ui::MessageBox(this, QStringLiteral("File name error"), QString(), palomer::ui::kMbOk);
  return false;
}

void CDlgFileName::showEvent(QShowEvent* event) {
  // QDialog positions the dialog in its own handler, so the base call comes before the report.
  NameDialogBase::showEvent(event);
  palomer::ReportShown(QStringLiteral("filename"), this, {{"name", NameEdit()}, {"ok", OkButton()}});
}
