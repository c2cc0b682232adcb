#include "core/device_manager/device_add_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "XJ_VorEvi.h"
#include "core/device_manager/dialog_fields.h"
#include "devs/client/qz_vscp_devs_cli_app.h"
#include "test_probe/test_probe.h"
#include "ui/message_box.h"
#include "ui/ui_texts.h"

using palomer::ui::UiText;

namespace {

constexpr int kNameChars = 20;
constexpr int kAddressChars = 63;
constexpr int kCredentialChars = 9;
const char kApplicationTitle[] = "Palomer";

QString Key(const char* key) { return UiText(QString::fromLatin1(key)); }

void LanSearchCallback(const QZ_DVR_NET_SEARCH_DEV_S* record, int length, void* user) {
  CDlgDeviceAdd::SearchDevCallBack(record ? record->bytes : nullptr, length, user);
}

void Tell(QWidget* parent, const char* key) {
  palomer::ui::MessageBox(parent, Key(key), Key("IDS_TIP"), palomer::ui::kMbOk, palomer::ui::kIconInformation);
}

int PortOf(const QString& text) { return text.toInt(); }

}  // namespace

CDlgDeviceAdd::CDlgDeviceAdd(palomer::SearchRowDefaults defaults, QWidget* parent)
    : QDialog(parent), defaults_(std::move(defaults)) {
  setWindowTitle(Key("IDS_BTN_DEVICE_MANAGE"));
  palomer::ApplyDeviceDialogLook(this);
  BuildControls();
  edit_dialog_ = std::make_unique<EditDevice>(this);
  add_dialog_ = std::make_unique<EditDevice>(this);
  SetExpanded(false);

  // The LAN search runs from the start; its replies wait for the next refresh.
  QZ_DVR_NET_CreateSearchDevRes();
  QZ_DVR_NET_SetSearchDevCallback(&LanSearchCallback, this);
  lan_search_running_ = true;
  QZ_DVR_NET_SearchDVR();
  // The multicast client sends nothing until the first refresh.
  DevSearchInit();
  palomer::ReportShownWhenReady(QStringLiteral("deviceadd"), this,
                                {{"name", name_}, {"address", address_}, {"mediaport", media_port_},
                                 {"commandport", command_port_}, {"user", user_}, {"password", password_},
                                 {"ok", ok_}, {"cancel", cancel_}},
                                true);
}

CDlgDeviceAdd::~CDlgDeviceAdd() {
  EndLanSearch();
  DevSearchUninit();  // joins its receive thread: no reply reaches this window afterwards
}

void CDlgDeviceAdd::BuildControls() {
  auto label = [this](const char* key) { return palomer::WhiteLabel(Key(key), this); };
  name_ = new palomer::BoundedTextEdit(kNameChars, palomer::kDeviceNameBytes, this);
  name_->setText(QStringLiteral("device"));
  mode_combo_ = new QComboBox(this);
  mode_combo_->addItems({QStringLiteral("IP MODE"), QStringLiteral("AUTO_ID MODE")});
  address_ = new palomer::BoundedTextEdit(kAddressChars, palomer::kDeviceAddressBytes, this);
  address_->setText(QStringLiteral("0.0.0.0"));
  media_port_ = new palomer::PortEdit(this);
  media_port_->SetPort(9000);
  command_port_ = new palomer::PortEdit(this);
  command_port_->SetPort(8000);
  device_id_ = new QLineEdit(this);
  device_id_->setEnabled(false);
  user_ = new palomer::BoundedTextEdit(kCredentialChars, palomer::kDeviceUserBytes, this);
  password_ = new palomer::BoundedTextEdit(kCredentialChars, palomer::kDevicePasswordBytes, this);
  password_->setEchoMode(QLineEdit::Password);

  auto* manual = new QGroupBox(Key("IDS_ADDDEVICE_MANUAL"), this);
  manual->setStyleSheet(QStringLiteral("QGroupBox { color: white; }"));
  auto* form = new QGridLayout(manual);
  const std::pair<const char*, QWidget*> rows[] = {
      {"IDS_DEVICENAME", name_},  {nullptr, mode_combo_},         {"IDS_IPADDRESS", address_},
      {"IDS_LABPORT", media_port_}, {"IDS_SETUPPORT", command_port_}, {"IDS_DEVICEID", device_id_},
      {"IDS_USERNAME", user_},    {"IDS_STATSENDERPSD", password_}};
  int r = 0;
  for (const auto& [key, field] : rows) {
    if (key) form->addWidget(label(key), r, 0);
    form->addWidget(field, r++, 1);
  }

  auto button = [this](const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);  // Enter chooses no button
    return b;
  };
  ok_ = button(Key("IDS_BTN_OK_STATIC"));
  cancel_ = button(Key("IDS_CANCEL_STATIC"));
  toggle_ = button(Key("IDS_STRSEARCH") + QStringLiteral(">>"));
  auto* left_buttons = new QHBoxLayout;
  left_buttons->addWidget(ok_);
  left_buttons->addWidget(cancel_);
  left_buttons->addWidget(toggle_);
  progress_ = palomer::WhiteLabel(Key("IDS_ADDINGDEVICE"), this);
  progress_->hide();
  auto* left = new QVBoxLayout;
  left->addWidget(manual);
  left->addWidget(progress_);
  left->addLayout(left_buttons);
  left->addStretch();

  search_half_ = new QGroupBox(Key("IDS_ADDBYSEARCH"), this);
  search_half_->setStyleSheet(QStringLiteral("QGroupBox { color: white; }"));
  list_ = new QTreeWidget(search_half_);
  list_->setRootIsDecorated(false);
  list_->setColumnCount(kColumnCount);
  list_->setHeaderLabels({Key("IDS_DEVICENAME"), Key("IDS_IPADDRESS"), Key("IDS_SETUPPORT"), Key("IDS_LABPORT"),
                          Key("IDS_DEFAULTUSERNAME"), Key("IDS_DEFAULTPASSWORD")});
  const int widths[kColumnCount] = {120, 120, 80, 368, 0, 0};
  for (int c = 0; c < kColumnCount; ++c) list_->setColumnWidth(c, widths[c]);
  list_->setColumnHidden(kColUser, true);  // user and password stay out of sight
  list_->setColumnHidden(kColPassword, true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAllColumnsShowFocus(true);
  list_->setMinimumWidth(560);
  refresh_ = button(Key("IDS_REFlEST"));
  edit_ = button(Key("IDS_EDITDEVICE"));
  add_to_list_ = button(Key("IDS_BTN_ADDTORIGHT"));
  select_all_ = button(Key("IDS_SELECTALL"));
  add_devices_ = button(Key("IDS_ADDDEVICES"));
  auto* right_buttons = new QHBoxLayout;
  for (QPushButton* b : {refresh_, edit_, add_to_list_, select_all_, add_devices_}) right_buttons->addWidget(b);
  auto* right = new QVBoxLayout(search_half_);
  right->addWidget(list_);
  right->addLayout(right_buttons);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addWidget(search_half_, 1);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(ok_, &QPushButton::clicked, this, &CDlgDeviceAdd::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &CDlgDeviceAdd::OnCancelButton);
  connect(toggle_, &QPushButton::clicked, this, &CDlgDeviceAdd::OnSearchToggle);
  connect(refresh_, &QPushButton::clicked, this, &CDlgDeviceAdd::OnRefresh);
  connect(edit_, &QPushButton::clicked, this, &CDlgDeviceAdd::OnEditDevice);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEditDevice(); });
  connect(add_to_list_, &QPushButton::clicked, this, &CDlgDeviceAdd::OnAddToList);
  connect(select_all_, &QPushButton::clicked, this, &CDlgDeviceAdd::OnSelectAll);
  connect(add_devices_, &QPushButton::clicked, this, &CDlgDeviceAdd::OnAddDevices);
  connect(mode_combo_, &QComboBox::currentIndexChanged, this, &CDlgDeviceAdd::OnModeChange);
}

QWidget* CDlgDeviceAdd::Control(int id) const {
  switch (id) {
    case kNameEdit: return name_;
    case kUserEdit: return user_;
    case kPasswordEdit: return password_;
    case kCommandPortEdit: return command_port_;
    case kMediaPortEdit: return media_port_;
    case kAddressEdit: return address_;
    case kSearchToggle: return toggle_;
    case kRefresh: return refresh_;
    case kSearchList: return list_;
    case kEditDevice: return edit_;
    case kCancel: return cancel_;
    case kOk: return ok_;
    case kDeviceIdEdit: return device_id_;
    case kAddDevices: return add_devices_;
    case kSelectAll: return select_all_;
    case kModeCombo: return mode_combo_;
    case kAddToList: return add_to_list_;
    default: return nullptr;
  }
}

void CDlgDeviceAdd::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape neither close the dialog nor press a button.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CDlgDeviceAdd::reject() {
  if (closing_) QDialog::reject();  // Escape alone does not close
}

void CDlgDeviceAdd::closeEvent(QCloseEvent* event) {
  event->ignore();
  OnCancelButton();  // the close box cancels
}

void CDlgDeviceAdd::EndLanSearch() {
  if (!lan_search_running_) return;
  lan_search_running_ = false;
  QZ_DVR_NET_DestroySearchDevRes();  // no LAN reply reaches the dialog afterwards
}

void CDlgDeviceAdd::done(int result) {
  if (trying_) {
    OnCancelButton();
    return;
  }
  EndLanSearch();
  QDialog::done(result);
}

void CDlgDeviceAdd::CloseWith(int result) {
  closing_ = true;
  done(result);
  closing_ = false;
}

void CDlgDeviceAdd::OnCancelButton() {
  if (trying_) {
    // The try returns at once and OnOK closes the dialog.
    try_cancelled_ = true;
    if (cancel_try_) cancel_try_();
    return;
  }
  CloseWith(QDialog::Rejected);
}

void CDlgDeviceAdd::OnModeChange(int index) {
  const bool ip = index == kModeIp;
  address_->setEnabled(ip);
  media_port_->setEnabled(ip);
  command_port_->setEnabled(ip);
  device_id_->setEnabled(!ip);
  mode_ = index;
}

bool CDlgDeviceAdd::LookUpIdentifier() {
  QZ_DVR_NET_DVR_ADDR_S reply{};
  const QByteArray id = device_id_->text().toUtf8();
  if (QZ_DVR_NET_GetDvrIpPort(id.constData(), &reply) != 1) {
    palomer::ui::MessageBox(this, QStringLiteral("GetDvrIpPort failed"), QString::fromLatin1(kApplicationTitle));
    return true;  // goes on with what the fields hold
  }
  const QString address = QStringLiteral("%1.%2.%3.%4")
                              .arg(reply.ip[0])
                              .arg(reply.ip[1])
                              .arg(reply.ip[2])
                              .arg(reply.ip[3]);
  const int media = reply.media_port[0] | (reply.media_port[1] << 8);
  const int command = reply.command_port[0] | (reply.command_port[1] << 8);
  address_->setText(address);
  media_port_->SetPort(media);
  command_port_->SetPort(command);
  // The operator sees where the identifier leads before anything connects.
  const QString text = Key("IDS_DEVICEID") + QStringLiteral(": ") + device_id_->text() + QLatin1Char('\n') +
                       Key("IDS_IPADDRESS") + QStringLiteral(": ") + address + QLatin1Char('\n') + Key("IDS_LABPORT") +
                       QStringLiteral(": ") + QString::number(media) + QLatin1Char('\n') + Key("IDS_SETUPPORT") +
                       QStringLiteral(": ") + QString::number(command);
  return palomer::ui::MessageBox(this, text, Key("IDS_TIP"), palomer::ui::kMbOkCancel,
                                 palomer::ui::kIconQuestion) == palomer::ui::kIdOk;
}

void CDlgDeviceAdd::OnOK() {
  const QString typed_address = address_->text();
  if (mode_ == kModeAutoId && !LookUpIdentifier()) return;
  if (typed_address.isEmpty()) {
    Tell(this, "IDS_INPUT_DOMAIN");
    return;
  }
  if (name_->text().isEmpty()) {
    Tell(this, "IDS_INPUT_DEV_NAME");
    return;
  }
  const auto media = palomer::ReadPortOrComplain(this, media_port_, "IDS_LABPORT");
  if (!media) return;
  const auto command = palomer::ReadPortOrComplain(this, command_port_, "IDS_SETUPPORT");
  if (!command) return;
  // The fields are read once more: a looked-up address is what goes on.
  typed_.info.name = name_->text().toStdString();
  typed_.info.address = address_->text().toStdString();
  typed_.info.media_port = *media;
  typed_.info.command_port = *command;
  typed_.info.user = user_->text().toStdString();
  typed_.info.password = password_->text().toStdString();
  if (!try_device_) {
    CloseWith(QDialog::Accepted);
    return;
  }
  try_cancelled_ = false;
  SetTrying(true);
  const QString problem = try_device_(typed_);
  SetTrying(false);
  if (try_cancelled_) {
    CloseWith(QDialog::Rejected);
    return;
  }
  if (problem.isEmpty()) {
    CloseWith(QDialog::Accepted);
    return;
  }
  // What was typed stays for the operator to mend.
  palomer::ui::MessageBox(this, problem, Key("IDS_TIP"), palomer::ui::kMbOk, palomer::ui::kIconInformation);
}

void CDlgDeviceAdd::SetTrying(bool trying) {
  trying_ = trying;
  progress_->setVisible(trying);
  // Only Cancel works while a device connects.
  for (QWidget* w : std::initializer_list<QWidget*>{name_, mode_combo_, address_, media_port_, command_port_,
                                                    device_id_, user_, password_, ok_, toggle_, search_half_})
    if (w) w->setEnabled(!trying);
  if (!trying) OnModeChange(mode_);
}

QString CDlgDeviceAdd::ProgressText() const { return trying_ ? progress_->text() : QString(); }

void CDlgDeviceAdd::SetExpanded(bool expanded) {
  expanded_ = expanded;
  search_half_->setVisible(expanded);
  toggle_->setText(expanded ? QStringLiteral("<<") : Key("IDS_STRSEARCH") + QStringLiteral(">>"));
  adjustSize();
}

void CDlgDeviceAdd::OnSearchToggle() {
  if (expanded_) {
    SetExpanded(false);
    return;
  }
  SetExpanded(true);
  OnRefresh();
}

QTreeWidgetItem* CDlgDeviceAdd::MakeRow(const Row& row) const {
  auto* item = new QTreeWidgetItem(
      QStringList{row.name, row.address, row.command_port, row.media_port, row.user, row.password});
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(kColName, Qt::Unchecked);
  return item;
}

void CDlgDeviceAdd::InsertRowAtTop(const Row& row) { list_->insertTopLevelItem(0, MakeRow(row)); }

void CDlgDeviceAdd::OnRefresh() {
  list_->clear();
  multicast_ids_.Clear();
  lan_.ForgetRemembered();
  const QString user = QString::fromStdString(defaults_.user);
  const QString password = QString::fromStdString(defaults_.password);
  for (const auto& result : lan_.Results()) {
    InsertRowAtTop({QStringLiteral("DVR"), QString::fromStdString(result.address), QStringLiteral("8000"),
                    QStringLiteral("9000"), user, password});
  }
  DevSearchSetResultCallback(&CDlgDeviceAdd::OnDevSearchResult, this);
  DevSearchStart();
}

int CDlgDeviceAdd::SearchDevCallBack(const unsigned char* record, int length, void* user) {
  return static_cast<CDlgDeviceAdd*>(user)->lan_.Add(record, length);
}

int CDlgDeviceAdd::OnDevSearchResult(DevSearchContext*, const char*, const DevSearchDeviceRecord* record,
                                     void* user) {
  if (record && user) static_cast<CDlgDeviceAdd*>(user)->AddSearchRow(*record);
  return 0;
}

void CDlgDeviceAdd::AddSearchRow(const DevSearchDeviceRecord& record) {
  // Runs on the search client's thread: the row goes to the window's thread.
  if (!multicast_ids_.Remember(record.device_id)) return;  // a repeated reply
  const QString port = QString::fromStdString(palomer::SearchRowPort(record.model, record.http_port));
  const Row row{palomer::FieldText(record.device_name).toUpper(), palomer::FieldText(record.ip), port, port,
                QString::fromStdString(defaults_.user), QString::fromStdString(defaults_.password)};
  QMetaObject::invokeMethod(this, [this, row] { InsertRowAtTop(row); }, Qt::QueuedConnection);
}

int CDlgDeviceAdd::RowCount() const { return list_->topLevelItemCount(); }

QString CDlgDeviceAdd::RowText(int row, int column) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->text(column) : QString();
}

bool CDlgDeviceAdd::IsRowChecked(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item && item->checkState(kColName) == Qt::Checked;
}

void CDlgDeviceAdd::SetRowChecked(int row, bool checked) {
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setCheckState(kColName, checked ? Qt::Checked : Qt::Unchecked);
}

void CDlgDeviceAdd::SelectRow(int row) {
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) list_->setCurrentItem(item);
}

palomer::_SearchDeviceInfo CDlgDeviceAdd::RowInfo(int row) const {
  palomer::_SearchDeviceInfo info;
  info.name = RowText(row, kColName).toStdString();
  info.address = RowText(row, kColAddress).toStdString();
  info.command_port = PortOf(RowText(row, kColCommandPort));
  info.media_port = PortOf(RowText(row, kColMediaPort));
  info.user = RowText(row, kColUser).toStdString();
  info.password = RowText(row, kColPassword).toStdString();
  return info;
}

void CDlgDeviceAdd::SetRow(int row, const palomer::_SearchDeviceInfo& info) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return;
  item->setText(kColName, QString::fromStdString(info.name));
  item->setText(kColAddress, QString::fromStdString(info.address));
  item->setText(kColCommandPort, QString::number(info.command_port));
  item->setText(kColMediaPort, QString::number(info.media_port));
  item->setText(kColUser, QString::fromStdString(info.user));
  item->setText(kColPassword, QString::fromStdString(info.password));
}

void CDlgDeviceAdd::OnEditDevice() {
  const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  if (row < 0) {
    palomer::ui::MessageBox(this, Key("IDS_SELECTADEVICE"), QString::fromLatin1(kApplicationTitle));
    return;
  }
  edit_dialog_->SetFromSearchInfo(RowInfo(row));
  if (edit_dialog_->exec() == QDialog::Accepted) SetRow(row, edit_dialog_->Values());
}

void CDlgDeviceAdd::OnAddToList() {
  if (add_dialog_->exec() != QDialog::Accepted) return;
  list_->addTopLevelItem(MakeRow({}));
  SetRow(RowCount() - 1, add_dialog_->Values());
}

void CDlgDeviceAdd::OnSelectAll() {
  for (int i = 0; i < RowCount(); ++i) SetRowChecked(i, tick_all_next_);
  select_all_->setText(Key(tick_all_next_ ? "IDS_UNSELECTALL" : "IDS_SELECTALL"));
  tick_all_next_ = !tick_all_next_;
}

void CDlgDeviceAdd::OnAddDevices() {
  std::vector<int> ticked;
  for (int i = 0; i < RowCount(); ++i)
    if (IsRowChecked(i)) ticked.push_back(i);
  if (ticked.empty()) {
    palomer::ui::MessageBox(this, Key("IDS_CHECKREMIND"), QString::fromLatin1(kApplicationTitle));
    return;
  }
  add_devices_->setText(Key("IDS_ADDINGDEVICE"));
  add_devices_->setEnabled(false);
  const unsigned count = static_cast<unsigned>(ticked.size());
  for (unsigned n = 0; n < count; ++n) {
    const palomer::_SearchDeviceInfo info = RowInfo(ticked[n]);
    if (add_device_) add_device_(info, (count << 16) | (n + 1));
  }
  CloseWith(QDialog::Rejected);
}
