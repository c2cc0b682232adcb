/*
 * Ties five controls to the DVR's FTP record and leaves filling them and collecting them on Save
 * to the base page. Between those two moments the record does not follow the controls, so typing
 * or pressing Restore changes only what is on the screen. One helper derives the enabled state of
 * the four edits from the on/off list.
 */
#include "config/dvr/dlg_ftp_setting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/label.h"

namespace palomer::config {

using records::dvr::FtpAttr;

CDlgFtpSetting::CDlgFtpSetting(const PageContext& context, QWidget* parent) : RecordPage(context, parent) {
  on_off_ = new QComboBox(this);
  on_off_->setObjectName(QString::number(kIdOnOff));
  on_off_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  on_off_->setCurrentIndex(0);
  auto edit = [this](int id, int max_length) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    e->setMaxLength(max_length);
    return e;
  };
  // 32767 is QLineEdit's own default, so length sets no real limit on the port; its value is
  // checked when it is taken.
  port_ = edit(kIdPort, 32767);
  user_ = edit(kIdUser, static_cast<int>(records::InfoOf<&FtpAttr::user>().width));
  password_ = edit(kIdPassword, static_cast<int>(records::InfoOf<&FtpAttr::password>().width));
  password_->setEchoMode(QLineEdit::Password);
  host_ = edit(kIdHost, static_cast<int>(records::InfoOf<&FtpAttr::host>().width));
  fields_.List<&FtpAttr::on>(on_off_);
  fields_.Number<&FtpAttr::port>(port_);
  fields_.Text<&FtpAttr::user>(user_);
  BindPassword<&FtpAttr::password>(fields_, password_);
  fields_.Text<&FtpAttr::host>(host_);

  // Right-aligned labels beside their controls.
  struct Row {
    int label_id;
    const char* key;
    QWidget* control;
    int width;
  };
  const Row rows[] = {{721, nullptr, on_off_, 80},
                      {722, "IDS_PORT", port_, 80},
                      {605, "IDS_USERNAME", user_, 120},
                      {606, "IDS_PASSWORD", password_, 120},
                      {723, "IDS_HOSTNAME", host_, 160}};
  int y = 20;
  for (const Row& r : rows) {
    CLabel* label = AddLabel(r.key ? r.key : "", QRect(20, y + 2, 70, 10));
    // The row without a text key gets this fixed caption instead.
    if (!r.key) label->setText(QStringLiteral("FTP"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setObjectName(QString::number(r.label_id));
    r.control->setGeometry(Dlu(96, y, r.width, 14));
    y += 22;
  }

  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  // This signal also comes when code changes the index, but not when the index stays the same;
  // hence the direct calls in the constructor, ShowRecord and OnRestore.
  connect(on_off_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ApplyEnabledState(); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { SaveFromControls(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(); });
  ApplyEnabledState();
}

void CDlgFtpSetting::ShowRecord() {
  RecordPage::ShowRecord();
  ApplyEnabledState();
}

void CDlgFtpSetting::ApplyEnabledState() {
  // A blank list, index -1, counts as off.
  const bool on = on_off_->currentIndex() == 1;
  for (QLineEdit* e : {port_, user_, password_, host_}) e->setEnabled(on);
}

void CDlgFtpSetting::OnRestore() {
  on_off_->setCurrentIndex(0);
  port_->setText(QStringLiteral("21"));
  user_->clear();
  password_->clear();
  host_->clear();
  ApplyEnabledState();
}

}  // namespace palomer::config
