#include "config/dvr/dlg_sms_setting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <string>

#include "XJ_VorEvi.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr std::size_t kOnAt = 0, kIntervalAt = 1;
constexpr int kIntervals = 5;
constexpr int kDefaultInterval = 3;  // one minute

// The text fields in the order of the page's edits.
struct TextField {
  int id;
  std::size_t at;
  bool password;
};
constexpr TextField kFields[CDlgSmsSetting::kTextEdits] = {
    {CDlgSmsSetting::kIdUser, 8, false},    {CDlgSmsSetting::kIdPassword, 32, true},
    {CDlgSmsSetting::kIdPhone1, 56, false}, {CDlgSmsSetting::kIdPhone2, 80, false},
    {CDlgSmsSetting::kIdPhone3, 104, false},
};

}  // namespace

CDlgSmsSetting::CDlgSmsSetting(const PageContext& context, QWidget* parent) : CDvrConfigPage(context, parent) {
  auto list = [this](int id) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::number(id));
    return box;
  };
  on_off_ = list(kIdOnOff);
  on_off_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  interval_ = list(kIdInterval);
  interval_->addItems({Text("IDS_STRFIVESEC"), Text("IDS_STRTENSEC"), Text("IDS_HALFMINUTE"), Text("IDS_ONEMINUTE"),
                       Text("IDS_STRTHREEMIN")});
  on_off_->setCurrentIndex(0);
  interval_->setCurrentIndex(0);
  for (int k = 0; k < kTextEdits; ++k) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(kFields[k].id));
    e->setMaxLength(kFieldWidth);
    edits_[static_cast<std::size_t>(k)] = e;
  }
  TextEdit(kIdPassword)->setEchoMode(QLineEdit::Password);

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
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(); });
  ApplySwitchRule();
}

CDlgSmsSetting::~CDlgSmsSetting() {
  explicit_bzero(record_.data(), record_.size());
  TextEdit(kIdPassword)->clear();
}

QLineEdit* CDlgSmsSetting::TextEdit(int id) const {
  for (int k = 0; k < kTextEdits; ++k)
    if (kFields[k].id == id) return edits_[static_cast<std::size_t>(k)];
  return nullptr;
}

int CDlgSmsSetting::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  return Refresh();
}

void CDlgSmsSetting::ResetRecords() {
  explicit_bzero(record_.data(), record_.size());
  read_ = false;
  ShowRecord();
}

int CDlgSmsSetting::Refresh() {
  if (!Session()) return -1;
  // Read into a copy; the page's record changes once the read is back.
  auto read = record_;
  const std::vector<int> r = ReadSeries({ReadRecord(QZ_ZOPT_NETSMS_GetAttr, &read)});
  if (r[0] != 0) {
    explicit_bzero(read.data(), read.size());
    Message("IDS_MSGREFRESHFAILED");
    return 0;
  }
  record_ = read;
  explicit_bzero(read.data(), read.size());
  read_ = true;
  ShowRecord();
  return 0;
}

void CDlgSmsSetting::ShowRecord() {
  const std::uint8_t on = record_[kOnAt], interval = record_[kIntervalAt];
  on_off_->setCurrentIndex(on <= 1 ? on : -1);
  interval_->setCurrentIndex(interval < kIntervals ? interval : -1);
  for (int k = 0; k < kTextEdits; ++k) {
    const TextField& f = kFields[k];
    const std::uint8_t* field = record_.data() + f.at;
    edits_[static_cast<std::size_t>(k)]->setText(f.password ? PasswordText(field, kFieldWidth)
                                                            : FieldText(field, kFieldWidth));
  }
  ApplySwitchRule();
}

void CDlgSmsSetting::ApplySwitchRule() {
  const bool on = on_off_->currentIndex() == 1;
  interval_->setEnabled(on);
  for (QLineEdit* e : edits_) e->setEnabled(on);
}

bool CDlgSmsSetting::RecordFromControls(std::array<std::uint8_t, kRecordBytes>* out) {
  std::array<std::string, kTextEdits> bytes;
  bool ok = true;
  for (int k = 0; k < kTextEdits && ok; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ok = kFields[k].password ? PasswordBytes(edits_[i]->text(), kFieldWidth, &bytes[i])
                             : TextBytes(edits_[i]->text(), kFieldWidth, &bytes[i]);
  }
  if (ok) {
    *out = record_;
    // A list without a selection keeps the device's byte.
    if (on_off_->currentIndex() >= 0) (*out)[kOnAt] = static_cast<std::uint8_t>(on_off_->currentIndex());
    if (interval_->currentIndex() >= 0) (*out)[kIntervalAt] = static_cast<std::uint8_t>(interval_->currentIndex());
    for (int k = 0; k < kTextEdits; ++k)
      PutField(out->data() + kFields[k].at, kFieldWidth, bytes[static_cast<std::size_t>(k)]);
  } else {
    Message("IDS_INVALIDPARA");
  }
  for (std::string& b : bytes) explicit_bzero(b.data(), b.size());
  return ok;
}

void CDlgSmsSetting::OnSave() {
  SaveEditedRecord(read_, &record_, QZ_ZOPT_NETSMS_SetAttr,
                   [this](auto* edited) { return RecordFromControls(edited); });
}

void CDlgSmsSetting::OnRestore() {
  on_off_->setCurrentIndex(0);
  interval_->setCurrentIndex(kDefaultInterval);
  TextEdit(kIdUser)->setText(QStringLiteral("Default"));
  TextEdit(kIdPassword)->setText(QString::fromStdString(Context().settings.sms_default_password));
  for (int id : {kIdPhone1, kIdPhone2, kIdPhone3}) TextEdit(id)->clear();
  ApplySwitchRule();
}

}  // namespace palomer::config
