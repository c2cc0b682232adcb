/*
 * Shows a DVR's SMS settings as one record, bound field by field to the controls. The constructor
 * builds the controls first, then the bindings, then the signals. The on/off list rules the rest:
 * ApplySwitchRule disables the interval and the text edits while it is off, and runs after a show,
 * a change or a restore.
 */
#include "config/dvr/dlg_sms_setting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/label.h"

namespace palomer::config {
namespace {

using records::dvr::SmsAttr;

// An index into the interval list filled in the constructor, counted from 0: 5 s, 10 s, 30 s, 1
// min, 3 min. Reordering that list means changing this too.
constexpr int kDefaultInterval = 3;  // one minute
// The text edits in their order on the page.
constexpr int kEditIds[CDlgSmsSetting::kTextEdits] = {CDlgSmsSetting::kIdUser, CDlgSmsSetting::kIdPassword,
                                                      CDlgSmsSetting::kIdPhone1, CDlgSmsSetting::kIdPhone2,
                                                      CDlgSmsSetting::kIdPhone3};

}  // namespace

CDlgSmsSetting::CDlgSmsSetting(const PageContext& context, QWidget* parent) : RecordPage(context, parent) {
  auto list = [this](int id) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::number(id));
    return box;
  };
  on_off_ = list(kIdOnOff);
  on_off_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  interval_ = list(kIdInterval);
  interval_->addItems({Text("IDS_STRFIVESEC"), Text("IDS_STRTENSEC"), Text("IDS_HALFMINUTE"),
                       Text("IDS_ONEMINUTE"), Text("IDS_STRTHREEMIN")});
  on_off_->setCurrentIndex(0);
  interval_->setCurrentIndex(0);
  for (int k = 0; k < kTextEdits; ++k) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(kEditIds[k]));
    e->setMaxLength(static_cast<int>(records::InfoOf<&SmsAttr::user>().width));
    edits_[static_cast<std::size_t>(k)] = e;
  }
  TextEdit(kIdPassword)->setEchoMode(QLineEdit::Password);
  fields_.List<&SmsAttr::on>(on_off_);
  fields_.List<&SmsAttr::interval>(interval_);
  fields_.Text<&SmsAttr::user>(TextEdit(kIdUser));
  BindPassword<&SmsAttr::password>(fields_, TextEdit(kIdPassword));
  // Edits 2 to 4 follow user and password in kEditIds, so n = 2 binds phones[2] to edits_[4], the
  // kIdPhone3 edit.
  for (std::size_t n = 0; n < 3; ++n) fields_.Text<&SmsAttr::phones>(edits_[2 + n], n);

  // Right-aligned captions beside their controls; the three numbers share
  // one caption.
  struct Row {
    int label_id;
    const char* key;
    QWidget* control;
    int width;
  };
  const Row rows[] = {{716, "IDS_STRSMS", on_off_, 80},
                      {717, "IDS_STRINTERVAL", interval_, 80},
                      {718, "IDS_USERNAME", TextEdit(kIdUser), 120},
                      {719, "IDS_PASSWORD", TextEdit(kIdPassword), 120},
                      {720, "IDS_STRPHONE", TextEdit(kIdPhone1), 120},
                      {0, nullptr, TextEdit(kIdPhone2), 120},
                      {0, nullptr, TextEdit(kIdPhone3), 120}};
  int y = 20;
  for (const Row& r : rows) {
    if (r.key) {
      CLabel* label = AddLabel(r.key, QRect(20, y + 2, 70, 10));
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      label->setObjectName(QString::number(r.label_id));
    }
    r.control->setGeometry(Dlu(96, y, r.width, 14));
    y += 22;
  }

  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  connect(on_off_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ApplySwitchRule(); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { SaveFromControls(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(); });
  // The list got its index before the signal was connected, so the rule has to be applied once by
  // hand.
  ApplySwitchRule();
}

// Empties the password edit while it still exists; the child widgets are deleted later, by the
// QWidget destructor.
CDlgSmsSetting::~CDlgSmsSetting() { TextEdit(kIdPassword)->clear(); }

QLineEdit* CDlgSmsSetting::TextEdit(int id) const {
  for (int k = 0; k < kTextEdits; ++k)
    if (kEditIds[k] == id) return edits_[static_cast<std::size_t>(k)];
  return nullptr;
}

void CDlgSmsSetting::ShowRecord() {
  RecordPage::ShowRecord();
  // Needed besides the signal, which stays silent when the record's switch equals the index
  // already shown.
  ApplySwitchRule();
}

// An empty selection (-1) counts as off. Disabled edits keep their text.
void CDlgSmsSetting::ApplySwitchRule() {
  const bool on = on_off_->currentIndex() == 1;
  interval_->setEnabled(on);
  for (QLineEdit* e : edits_) e->setEnabled(on);
}

// Fills the controls only; the Save button is what runs SaveFromControls. The switch goes to off,
// so the values set after it stand in disabled controls.
void CDlgSmsSetting::OnRestore() {
  on_off_->setCurrentIndex(0);
  interval_->setCurrentIndex(kDefaultInterval);
  TextEdit(kIdUser)->setText(QStringLiteral("Default"));
  TextEdit(kIdPassword)->setText(QString::fromStdString(Context().settings.sms_default_password));
  for (int id : {kIdPhone1, kIdPhone2, kIdPhone3}) TextEdit(id)->clear();
  ApplySwitchRule();
}

}  // namespace palomer::config
