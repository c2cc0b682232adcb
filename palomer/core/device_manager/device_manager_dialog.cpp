/*
 * Turns menu and button commands into edits of the device lists, which the dialog holds by
 * reference and shares with its owner. A right click selects the item under the mouse,
 * PrepareContextMenu picks the popup for it, and OnCommand routes the chosen id to a handler. The
 * handlers take no item: they read the tree's current item, so the selection must be right before
 * one runs. New devices, typed or from a batch, pass a duplicate test, get an entry from
 * BuildDeviceEntry and go through ConnectAndStore, which puts the entry in the lists only once a
 * session is open.
 */
#include "core/device_manager/device_manager_dialog.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/device_manager/background_call.h"
#include "core/device_manager/device_edit_dialogs.h"
#include "core/device_manager/dialog_fields.h"
#include "core/device_manager/name_dialogs.h"
#include "core/device_manager/new_device_connection.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "base_services/lang_texts.h"
#include "core/device_tree/device_names.h"
#include "core/device_tree/entry_sessions.h"
#include "test_probe/test_probe.h"
#include "ui/label.h"
#include "ui/menu_resources.h"
#include "ui/menu_x.h"
#include "ui/message_box.h"
#include "ui/pub_skin.h"
#include "ui/ui_texts.h"

using palomer::ui::UiText;

namespace {

const char kApplicationTitle[] = "Palomer";
const char kNoChannelDelete[] = "\xE6\x9A\x82\xE4\xB8\x8D\xE6\x94\xAF\xE6\x8C\x81\xE5\x88\xA0\xE9\x99\xA4\xE9\x80\x9A"
                                "\xE9\x81\x93\xEF\xBC\x81";  // deleting channels is not supported
// Popups of menu 198 by node.
enum Popup { kProjectPopup = 0, kGroupPopup = 1, kDevicePopup = 2 };

QString Key(const char* key) { return UiText(QString::fromLatin1(key)); }
std::string Utf8(const QString& text) { return text.toStdString(); }

// Puts the language texts on a popup's items by position.
void SetItemTexts(QMenu* popup, std::initializer_list<const char*> keys) {
  // Keys beyond the last item are skipped, and items beyond the last key keep their text, so a
  // popup of another length does no harm.
  const QList<QAction*> actions = popup->actions();
  int i = 0;
  for (const char* key : keys) {
    if (i < actions.size()) actions[i]->setText(Key(key));
    ++i;
  }
}

// Sets the enabled state by position. The popups are reused from one right click to the next, so
// callers pass a value for each item they name, the enabled ones included; otherwise an item
// greyed for one node would stay grey for the next.
void EnableItems(QMenu* popup, std::initializer_list<bool> enabled) {
  const QList<QAction*> actions = popup->actions();
  int i = 0;
  for (const bool on : enabled) {
    if (i < actions.size()) actions[i]->setEnabled(on);
    ++i;
  }
}

}  // namespace

// `lists` is kept by reference and must outlive the dialog. `services` is moved into the member,
// so the body reads services_ and not the parameter.
CDlgDeviceMana::CDlgDeviceMana(palomer::DeviceLists& lists, palomer::DeviceManagerServices services, QWidget* parent)
    : QDialog(parent), lists_(lists), services_(std::move(services)) {
  setWindowTitle(Key("IDS_BTN_DEVICE_MANAGE"));
  palomer::ApplyDeviceDialogLook(this);
  tree_ = new CIndexTreeCtrl_BB(this);
  tree_->setMinimumSize(360, 420);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The tree gets the lists and the session closer before FillTree below, which has nothing to
  // show without them.
  tree_->SetLists(&lists_.areas, &lists_.devices, &lists_.channels);
  tree_->SetSessionCloser(services_.close_session);
  // A scroll area reports the menu position in viewport coordinates, so it is mapped through the
  // viewport; mapping through the tree itself would be off by the frame and header.
  connect(tree_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OnContextMenu(tree_->viewport()->mapToGlobal(at)); });

  tip_ = new CLabel(this);
  CpubSkin().ApplyLabelStyle(*tip_, Key("IDS_DEVMANAGE_TIPS"), palomer::ui::HouseFontFace(),
                             palomer::ui::kLabelBackground, palomer::ui::kLabelText, true, 12);
  tip_->setWordWrap(true);
  close_ = new QPushButton(Key("IDS_BTN_CLOSE"), this);
  add_devices_ = new QPushButton(Key("IDS_BTN_ADD_DEVICE"), this);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // one of them.
  for (QPushButton* b : {close_, add_devices_}) b->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(add_devices_, &QPushButton::clicked, this, &CDlgDeviceMana::OnAddDevices);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(tip_, 1);
  buttons->addWidget(add_devices_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);

  // Made for Russian alone. PrepareContextMenu takes a non-null russian_menu_ as its sign to use
  // this menu and the Translate functions instead of the tree's popup menu.
  if (services_.language_index == palomer::kLangRussian) {
    russian_menu_ = std::make_unique<CMenuX>(this);
    russian_menu_->LoadMenu(198);
  }
  tree_->FillTree(0);
  tree_->UpdateItemStates();
  palomer::ReportShownWhenReady(QStringLiteral("devicemanager"), this, {{"add", add_devices_}}, true);
}

// Defined here and not in the header because the unique_ptr to CMenuX needs the complete type to
// delete it, and the header only declares the class.
CDlgDeviceMana::~CDlgDeviceMana() = default;

// accept() and reject() both end here, so the list is saved however the operator closes the
// dialog. saved_ keeps a second call from writing again.
void CDlgDeviceMana::done(int result) {
  // Everything changed here reaches list.dat as the window closes.
  if (!saved_ && services_.save_device_list) services_.save_device_list();
  saved_ = true;
  QDialog::done(result);
}

QTreeWidgetItem* CDlgDeviceMana::Selected() const { return tree_->currentItem(); }

bool CDlgDeviceMana::IsAreaItem(const QTreeWidgetItem* item) const {
  return palomer::DeviceTreeBase::ItemKind(item) == palomer::kItemArea;
}

void CDlgDeviceMana::Tell(const QString& text, const QString& caption, int icon) {
  palomer::ui::MessageBox(this, text, caption, palomer::ui::kMbOk, static_cast<palomer::ui::MessageIcon>(icon));
}

void CDlgDeviceMana::Refresh(int kind) {
  if (services_.refresh_tree) services_.refresh_tree(kind);
}

// --- Context menu -----------------------------------------------------------

QMenu* CDlgDeviceMana::PrepareContextMenu(QTreeWidgetItem* item) {
  const bool russian = russian_menu_ != nullptr;
  QMenu* menu = russian ? static_cast<QMenu*>(russian_menu_.get()) : tree_->GetPopupMenu();
  if (!menu) return nullptr;
  // A Popup value is the position of the submenu in the top menu. A position past the end, or an
  // item without a submenu, gives null, which the callers return as "no menu".
  auto popup_at = [menu](int pos) -> QMenu* {
    const QList<QAction*> list = menu->actions();
    return pos < list.size() ? list[pos]->menu() : nullptr;
  };
  // Shared by the empty tree and a project node: both use the same popup and differ only in which
  // items are enabled.
  auto project_popup = [&]() {
    QMenu* p = popup_at(kProjectPopup);
    if (!p) return p;
    if (russian)
      TranslateProjectNodeMenu(p);
    else
      SetItemTexts(p, {"IDS_MENU_PJT_ADD", "IDS_MENU_GROUP_ADD", "IDS_MENU_MODIFY", "IDS_MENU_DEV_ADD"});
    return p;
  };

  // With no project yet there is nothing to add to or modify, so only the first item, adding a
  // project, is enabled. This comes before the test of `item`, which is null in an empty tree.
  if (tree_->topLevelItemCount() == 0) {
    QMenu* p = project_popup();
    if (p) EnableItems(p, {true, false, false, false});
    return p;
  }
  if (!item) return nullptr;
  // The commands act on the current item, so the item under the mouse has to become current before
  // the popup runs; otherwise a command would hit whatever was selected earlier.
  tree_->setCurrentItem(item);
  const int kind = palomer::DeviceTreeBase::ItemKind(item);
  if (kind == palomer::kItemArea) {
    const palomer::_GroupInfo* area = palomer::DeviceTreeBase::AreaOf(item);
    // An area without a parent is a project. It can take areas and be modified, while adding
    // another project and adding a device directly to it are greyed.
    if (area && !area->has_parent) {
      QMenu* p = project_popup();
      if (p) EnableItems(p, {false, true, true, false});
      return p;
    }
    QMenu* p = popup_at(kGroupPopup);
    if (!p) return p;
    if (russian)
      TranslateGroupNodeMenu(p);
    else
      SetItemTexts(p, {"IDS_MENU_GROUP_ADD", "IDS_MENU_GROUP_DEL", "IDS_MENU_MODIFY", "IDS_MENU_DEV_ADD"});
    EnableItems(p, {true, true, true, true});
    return p;
  }
  if (kind == palomer::kItemDevice) {
    QMenu* p = popup_at(kDevicePopup);
    if (!p) return p;
    if (russian)
      TranslateDeviceNodeMenu(p);
    else
      SetItemTexts(p, {"IDS_MENU_DEVICE_DEL", "IDS_MENU_MODIFY"});
    EnableItems(p, {true, true});
    return p;
  }
  return nullptr;  // channels have no menu here
}

// `screen` is in global coordinates. Clicks outside the tree are ignored, and itemAt needs
// viewport coordinates, hence the mapping back. exec() blocks until the popup closes; only a
// positive id is run.
void CDlgDeviceMana::OnContextMenu(const QPoint& screen) {
  const QRect tree_rect(tree_->mapToGlobal(QPoint(0, 0)), tree_->size());
  if (!tree_rect.contains(screen)) return;
  QTreeWidgetItem* item = tree_->itemAt(tree_->viewport()->mapFromGlobal(screen));
  QMenu* popup = PrepareContextMenu(item);
  if (!popup) return;
  QAction* chosen = popup->exec(screen);
  const int id = palomer::ui::MenuItemId(chosen);
  if (id > 0) OnCommand(id);
}

// Some ids share a handler, such as adding an area from a project's popup and from an area's: the
// handler finds the parent from the selection, so it need not know which popup was used. Unknown
// ids do nothing.
void CDlgDeviceMana::OnCommand(int id) {
  switch (id) {
    case kCmdAddProject: OnAddProject(); break;
    case kCmdAddArea:
    case kCmdAddSubArea: OnAddArea(); break;
    case kCmdModifyProject: OnModifyProject(); break;
    case kCmdAddDeviceToProject:
    case kCmdAddDevice: OnAddDevice(); break;
    case kCmdDeleteArea: OnDeleteArea(); break;
    case kCmdModifyArea: OnModifyArea(); break;
    case kCmdDeleteDevice: OnDeleteDevice(); break;
    case kCmdModifyDevice: OnModifyDevice(); break;
    case kAddDevicesButton: OnAddDevices(); break;
    case kClose: accept(); break;
    default: break;
  }
}

// --- Projects and areas ------------------------------------------------------

void CDlgDeviceMana::OnAddProject() {
  CDlgGroupAdd dialog(/*project_mode=*/true, this);
  if (dialog.exec() != QDialog::Accepted || dialog.Name().isEmpty()) return;
  // The tree item is given the address of the entry in the list. The list holds entries by
  // unique_ptr, so that address stays valid when the list grows.
  palomer::_GroupInfo& project = palomer::AddProject(lists_, Utf8(dialog.Name()));
  tree_->InsertTopArea(&project);
  Refresh(1);
}

void CDlgDeviceMana::OnAddArea() {
  QTreeWidgetItem* selected = Selected();
  if (!selected) {
    Tell(QString::fromUtf8("Please select area\xEF\xBC\x81"), Key("IDS_TIP"), palomer::ui::kIconInformation);
    return;
  }
  const palomer::_GroupInfo* parent = palomer::DeviceTreeBase::AreaOf(selected);
  if (!parent) return;
  const std::int32_t parent_id = parent->id;
  CDlgGroupAdd dialog(/*project_mode=*/false, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string name = Utf8(dialog.Name());
  // The test covers projects and areas anywhere in the tree: an area "Hall" below one project
  // blocks "Hall" below another, and a project of that name blocks it too.
  if (palomer::AreaNameExists(lists_, name)) {
    Tell(Key("IDS_AREA_NAME_EXIST"), Key("IDS_TIP"), palomer::ui::kIconInformation);
    return;
  }
  palomer::_GroupInfo& area = palomer::AddArea(lists_, parent_id, name);
  tree_->InsertAreaItem(selected, &area);
  selected->setExpanded(true);
  Refresh(1);
}

void CDlgDeviceMana::OnModifyProject() {
  QTreeWidgetItem* selected = Selected();
  palomer::_GroupInfo* area = palomer::DeviceTreeBase::AreaOf(selected);
  if (!selected) {
    Tell(QString::fromUtf8("Please selece project\xEF\xBC\x81"), Key("IDS_TIP"), palomer::ui::kIconInformation);
    return;
  }
  if (!area) return;
  CDlgGroupMod dialog(*area, this);
  if (dialog.exec() != QDialog::Accepted) return;
  palomer::SetFieldText(area->name, dialog.Name());  // project names need not be unique
  // The row text is read back from the stored field and not from the dialog, so the tree shows
  // exactly what the list holds.
  selected->setText(0, palomer::FieldText(area->name));
  Refresh(1);
}

void CDlgDeviceMana::OnModifyArea() {
  QTreeWidgetItem* selected = Selected();
  palomer::_GroupInfo* area = palomer::DeviceTreeBase::AreaOf(selected);
  if (!selected) {
    Tell(QString::fromUtf8("Please select an area to modify\xEF\xBC\x81"), QStringLiteral("Tip"),
         palomer::ui::kIconInformation);
    return;
  }
  if (!area) return;
  CDlgGroupMod dialog(*area, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // Every area counts, the one renamed included: keeping its name is refused.
  if (palomer::AreaNameExists(lists_, Utf8(dialog.Name()))) {
    Tell(Key("IDS_AREA_NAME_EXIST"), Key("IDS_TIP"), palomer::ui::kIconInformation);
    return;
  }
  palomer::SetFieldText(area->name, dialog.Name());
  selected->setText(0, palomer::FieldText(area->name));
  Refresh(1);
}

// The tests run from the cheapest refusal to the question: no selection, a channel, an open
// session, and only then the confirmation. True means the operator pressed OK; it does not say
// that the selection is of the kind the caller deletes, so each caller tests that itself.
bool CDlgDeviceMana::MayDelete(QTreeWidgetItem* selected, const QString& nothing_selected, const QString& caption,
                               bool connected, const char* confirm_key) {
  if (!selected) {
    Tell(nothing_selected, caption, palomer::ui::kIconInformation);
    return false;
  }
  if (palomer::DeviceTreeBase::ItemKind(selected) == palomer::kItemChannel) {
    palomer::ui::MessageBox(this, QString::fromUtf8(kNoChannelDelete), QString::fromLatin1(kApplicationTitle));
    return false;
  }
  if (connected) {
    // Open sessions are never closed here: the operator disconnects first.
    Tell(Key("IDS_CANNOT_DELETE"), Key("IDS_TIP"), palomer::ui::kIconWarning);
    return false;
  }
  return palomer::ui::MessageBox(this, Key(confirm_key), Key("IDS_TIP"), palomer::ui::kMbOkCancel,
                                 palomer::ui::kIconWarning) == palomer::ui::kIdOk;
}

void CDlgDeviceMana::OnDeleteArea() {
  QTreeWidgetItem* selected = Selected();
  const palomer::_GroupInfo* area = palomer::DeviceTreeBase::AreaOf(selected);
  // Nothing below the area may still be connected, however deep.
  const bool connected =
      area && palomer::HasConnectedDevice(lists_.areas, lists_.devices, area->id, /*whole_branch=*/true);
  // With a device selected, `area` is null and `connected` is false, so MayDelete can still return
  // true. The !area test after it then stops the deletion.
  if (!MayDelete(selected, QString::fromUtf8("Please select an area to delete\xEF\xBC\x81"), Key("IDS_TIP"), connected,
                 "IDS_DELETE_AREA_CONFIRM") ||
      !area)
    return;
  tree_->DeleteAreaItem(selected);
  Refresh(0);
}

// --- Devices -------------------------------------------------------------------

void CDlgDeviceMana::OnDeleteDevice() {
  QTreeWidgetItem* selected = Selected();
  const palomer::_devInfo* device = palomer::DeviceTreeBase::DeviceOf(selected);
  // A device counts as connected while its session pointer is set. As in OnDeleteArea, the !device
  // test catches a selection of another kind.
  if (!MayDelete(selected, QString::fromUtf8("Please select a device to delete\xEF\xBC\x81"), QStringLiteral("Tip"),
                 device && device->session, "IDS_DELETE_DEV_CONFIRM") ||
      !device)
    return;
  tree_->DeleteDeviceItem(selected);
  Refresh(0);
}

void CDlgDeviceMana::OnModifyDevice() {
  QTreeWidgetItem* selected = Selected();
  palomer::_devInfo* device = palomer::DeviceTreeBase::DeviceOf(selected);
  if (!device) return;
  // Login and ports are changed only while no session is open, so an open session is not left
  // beside values it was not started with.
  if (device->session) {
    Tell(Key("IDS_CANNOT_MODIFY"), Key("IDS_TIP"), palomer::ui::kIconInformation);
    return;
  }
  CDlgDeviceMod dialog(*device, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const palomer::_SearchDeviceInfo& v = dialog.Values();
  if (QString::fromStdString(v.name) != palomer::FieldText(device->display) &&
      palomer::DeviceExists(lists_, v.name, v.media_port, v.command_port)) {
    Tell(Key("IDS_DEV_NAME_EXIST"), Key("IDS_TIP"), palomer::ui::kIconInformation);
    return;
  }
  palomer::SetFieldText(device->name, QString::fromStdString(v.name));
  // The tree row shows the display text, which is built from the name, so it has to be rebuilt
  // after a rename and before setText below. The device's identifier and address stay as they are.
  palomer::SetDeviceDisplay(*device, v.name);
  device->user = v.user;
  device->password = v.password;
  device->media_port = static_cast<std::uint16_t>(v.media_port);
  device->command_port = static_cast<std::uint16_t>(v.command_port);
  selected->setText(0, palomer::FieldText(device->display));
  Refresh(0);
}

// Takes ownership of `entry`. The connection is tried on a worker while this call waits, and the
// lists and the tree are touched only afterwards, on the calling thread. Each early return
// destroys the entry and leaves the lists unchanged. `cancelled` may be null; otherwise it is set
// only on cancellation and has to start as false.
palomer::devices::ConnectOutcome CDlgDeviceMana::ConnectAndStore(std::unique_ptr<palomer::_devInfo> entry,
                                                                 QTreeWidgetItem* area_item,
                                                                 palomer::BackgroundCall& call, bool* cancelled) {
  using palomer::devices::ConnectFailure;
  using palomer::devices::ConnectOutcome;
  if (!services_.connector) return {ConnectFailure::kOther};
  // Shared with the worker, because a cancelled wait returns from here while the attempt may still
  // be running and needs somewhere to put its result.
  auto pending = std::make_shared<palomer::PendingNewDevice>();
  palomer::devices::DeviceConnector* connector = services_.connector;
  const palomer::devices::SessionTarget typed = palomer::SessionTargetOf(*entry);
  // The connector's workers: a try given up goes on there after this window
  // has closed, never waited for by it.
  const auto result = call.Run(connector->AttemptWorkers(), entry->id, [pending, connector, typed] {
    pending->Finish(connector->OpenNewDevice(typed));
  });
  // The result is not taken after a cancellation: Abandon replaces Take. The kOther returned here
  // is no real failure, so a caller that allows cancelling looks at the flag first.
  if (result == palomer::BackgroundCall::Result::kCancelled) {
    pending->Abandon();
    if (cancelled) *cancelled = true;
    return {ConnectFailure::kOther};
  }
  const palomer::devices::NewDeviceSession c = pending->Take();
  // Callers read kNone as "stored", so a missing session without a stated reason is turned into
  // kOther.
  if (!c.session) return c.failure.failure == ConnectFailure::kNone ? ConnectOutcome{ConnectFailure::kOther} : c.failure;
  // The entry is dropped on failure; its identifier stays used.
  entry->session = c.session;
  entry->kind = static_cast<std::int32_t>(c.kind);
  // The count is limited before it is narrowed to eight bits: 300 becomes 255, where a bare cast
  // would give 44, and a negative count becomes 0.
  entry->channel_count = static_cast<std::uint8_t>(std::clamp(c.channel_count, 0, 255));
  // Taken before the move. Moving the unique_ptr hands over ownership without moving the object,
  // so this reference stays good while `entry` itself becomes null.
  palomer::_devInfo& device = *entry;
  lists_.devices.push_back(std::move(entry));
  // Runs after channel_count is set above, since it makes that many entries.
  palomer::CreateChannelEntries(lists_, device, c.model_code, c.stream_type_code);
  tree_->InsertDeviceItem(area_item, &device);
  Refresh(1);
  if (services_.reload_device_tree) services_.reload_device_tree();
  tree_->UpdateItemStates();
  return {ConnectFailure::kNone};
}

QString CDlgDeviceMana::ConnectFailureText(const palomer::_devInfo& entry,
                                           const palomer::devices::ConnectOutcome& why) const {
  // The namespace has to be spelled out: this member has the same name and would hide the free
  // function. The lambda supplies the language texts for the reason.
  const std::string reason =
      palomer::devices::ConnectFailureText(why, [](const char* key) { return Key(key).toStdString(); });
  return Key("IDS_DEVICE") + QString::fromStdString(palomer::DeviceNameAndAddress(entry)) +
         QStringLiteral(": ") + QString::fromStdString(reason);
}

QString CDlgDeviceMana::TryTypedDevice(const palomer::TypedDevice& typed, QTreeWidgetItem* area_item,
                                       palomer::BackgroundCall& call) {
  const palomer::_SearchDeviceInfo& info = typed.info;
  // The typed name and the typed address are each compared with the stored addresses, together
  // with both ports. The same address with another media port is therefore a different device.
  // This runs before BuildDeviceEntry, so a refused duplicate uses up no identifier.
  if (palomer::DeviceExists(lists_, info.name, info.media_port, info.command_port) ||
      palomer::DeviceExists(lists_, info.address, info.media_port, info.command_port))
    return Key("IDS_DEV_NAME_EXIST");
  const palomer::_GroupInfo* area = palomer::DeviceTreeBase::AreaOf(area_item);
  if (!area) return Key("IDS_CONNECT_DEV_FAIL");
  auto entry = palomer::BuildDeviceEntry(lists_, area->id, info, typed.is_domain, typed.legacy_address,
                                         typed.legacy_address_value);
  // A copy for the failure text: the entry is moved away on the next lines and destroyed if the
  // connection fails.
  const palomer::_devInfo shown = *entry;
  bool cancelled = false;
  const auto why = ConnectAndStore(std::move(entry), area_item, call, &cancelled);
  // Cancelling also returns an empty text, so the operator is not told of a failure after giving
  // up the try.
  if (cancelled || why.failure == palomer::devices::ConnectFailure::kNone) return QString();
  return ConnectFailureText(shown, why);
}

// Does nothing unless a project or area is selected. Found devices arrive through
// OnAddDeviceMessage and typed ones through TryTypedDevice, both while dialog.exec() is running.
void CDlgDeviceMana::OnAddDevice() {
  failed_addresses_.clear();
  QTreeWidgetItem* selected = Selected();
  if (!IsAreaItem(selected)) return;
  CDlgDeviceAdd dialog(services_.search_defaults, this);
  dialog.SetAddDeviceHandler(
      [this](const palomer::_SearchDeviceInfo& info, unsigned packed) { OnAddDeviceMessage(info, packed); });
  // The handlers below hold `call` by reference and `selected` as a pointer, so neither may be
  // used once this function returns. The second handler cancels the wait that the first one is in.
  palomer::BackgroundCall call;
  dialog.SetTryDevice(
      [this, selected, &call](const palomer::TypedDevice& typed) { return TryTypedDevice(typed, selected, call); },
      [&call] { call.Cancel(); });
  add_dialog_ = &dialog;
  if (add_dialog_hook_) add_dialog_hook_(&dialog);
  const int result = dialog.exec();
  // add_dialog_ points to a local, so it is cleared before the dialog goes out of scope.
  add_dialog_ = nullptr;
  if (result == QDialog::Accepted) selected->setExpanded(true);
}

void CDlgDeviceMana::OnAddDeviceMessage(const palomer::_SearchDeviceInfo& info, unsigned packed) {
  // The upper 16 bits hold the batch size and the lower 16 the position: 196610 is (3 << 16) | 2,
  // the second device of three.
  const unsigned count = packed >> 16;
  const unsigned position = packed & 0xFFFF;
  QTreeWidgetItem* selected = Selected();
  if (!IsAreaItem(selected)) return;
  if (palomer::DeviceExists(lists_, info.address, info.media_port, info.command_port)) return;  // silently skipped
  const palomer::_GroupInfo* area = palomer::DeviceTreeBase::AreaOf(selected);
  auto entry = palomer::BuildDeviceEntry(lists_, area->id, info, 0, info.address, 0x58);
  // Copied for the failure text, as in TryTypedDevice, because ConnectAndStore consumes the entry.
  const palomer::_devInfo shown = *entry;
  // Each device of a batch has its own call object, and no cancel handler is tied to it, so null
  // is passed for the flag.
  palomer::BackgroundCall call;
  const auto why = ConnectAndStore(std::move(entry), selected, call, nullptr);
  if (why.failure == palomer::devices::ConnectFailure::kNone)
    selected->setExpanded(true);
  else
    failed_addresses_ << ConnectFailureText(shown, why);
  // Failures are only collected until the last position is reached: with three devices, positions
  // 1 and 2 return here and position 3 goes on to the box if the list holds anything.
  if (position != count || failed_addresses_.isEmpty()) return;
  // One box at the end of the batch names every device that failed and why.
  palomer::ui::MessageBox(this, failed_addresses_.join(QStringLiteral("\n")), QString::fromLatin1(kApplicationTitle));
}

// Leads the operator through what a device needs: a project, an area in it, then the device. Each
// step is skipped if it is already met, and only the first project is looked at.
void CDlgDeviceMana::OnAddDevices() {
  if (tree_->topLevelItemCount() == 0) OnAddProject();
  QTreeWidgetItem* first = tree_->topLevelItem(0);
  if (first && first->childCount() == 0) {
    // OnAddArea adds below the current item, so the project is selected first.
    tree_->setCurrentItem(first);
    OnAddArea();
  }
  first = tree_->topLevelItem(0);
  // Null when the tree was empty and the operator cancelled the new project.
  if (!first) return;
  if (first->childCount() == 0) {
    palomer::ui::MessageBox(this, Key("IDS_DEVICE_ADD_DEVICE_TIPS"), QString::fromLatin1(kApplicationTitle));
    return;
  }
  QTreeWidgetItem* selected = Selected();
  // The selection is kept only if it lies directly below the first project. An item deeper down or
  // in another project is replaced by the first project's first child, and OnAddDevice then works
  // on that.
  if (!selected || selected->parent() != first) tree_->setCurrentItem(first->child(0));
  OnAddDevice();
}
