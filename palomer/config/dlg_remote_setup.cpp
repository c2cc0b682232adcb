/*
 * Drives the remote configuration window from two signals, a new current tree item and a changed
 * tab. A tree change goes through SelectDevice, which stores the device's session, empties the
 * slots of its page set and picks that set; both signals then end in ShowSetPage, which calls
 * LoadPage for the current tab and shows what its slot holds. Three tables indexed by set and tab
 * tie this together: tab_pages_ is fixed once the constructor ends, while slots_ and loaded_ are
 * filled by LoadPage and emptied by ForgetSet. Session, set and user level must therefore be in
 * place before ShowSetPage runs.
 */
#include "config/dlg_remote_setup.h"

#include <QKeyEvent>
#include <QLabel>

#include "config/page/config_page.h"
#include "config/page/dvr_config_page.h"
#include "config/page_tabs.h"
#include "base_services/lang_texts.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_names.h"
#include "core/users/operator_context.h"
#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"

namespace palomer::config {
namespace {

// Dialog units, as are the rectangles in the constructor, which must fit inside: the tabs end at
// 150 + 576 = 726 of 736 across and at 8 + 434 = 442 of 444 down.
constexpr int kWidthDlu = 736;
constexpr int kHeightDlu = 444;
constexpr std::uint32_t kNvrConfigRight = 0x80;

}  // namespace

CDlgRemoteSetup::CDlgRemoteSetup(const OperatorContext& op, AreaList* areas, DeviceList* devices,
                                 const PageTable& table, QWidget* parent, const ScramblerSettings& scrambler,
                                 const PageSettings& settings)
    : QDialog(parent),
      op_(op),
      table_(table),
      tree_(new CIndexTreeCtrl_C(this)),
      tabs_(new PageTabs(this)),
      not_connected_(new QLabel(this)) {
  setObjectName(QStringLiteral("RemoteSetup"));
  setWindowTitle(op_.GetLangText("IDS_CHLSETTING"));
  const QRect client = palomer::ui::DluRect(0, 0, kWidthDlu, kHeightDlu);
  setFixedSize(client.size());
  tree_->setGeometry(palomer::ui::DluRect(8, 8, 130, 430));
  tabs_->setGeometry(palomer::ui::DluRect(150, 8, 576, 434));
  not_connected_->setObjectName(QStringLiteral("NotConnectedNote"));
  not_connected_->setAlignment(Qt::AlignCenter);
  not_connected_->setWordWrap(true);
  not_connected_->hide();
  worker_.SetLeaveWindow(this);
  InsertCaptions(kSetDvr);

  // Every page of the table, hidden in the page area, in table order.
  const PageContext context{&op_, &worker_, scrambler, settings};
  // An entry yields one page however many places it fills, so tab_pages_ may hold the same pointer
  // several times while pages_ holds it once; the destructor relies on that to delete each page a
  // single time. Places outside the known sets or tabs are skipped.
  for (const PageEntry& entry : table_.Pages()) {
    CConfigPage* page = entry.make(context, tabs_->PageArea());
    if (!page) continue;
    page->hide();
    page->setGeometry(tabs_->PageArea()->rect());
    pages_.push_back(page);
    for (const PageSlot& slot : entry.places) {
      const int s = SetIndex(slot.set);
      if (s >= 0 && slot.tab >= 0 && slot.tab < kSlotCount)
        tab_pages_[static_cast<std::size_t>(s)][static_cast<std::size_t>(slot.tab)] = page;
    }
    connect(page, &CConfigPage::configNotify, this, [this](int code, int) { OnPageNotice(code); });
  }

  // Connected after the first captions and all pages are in place, so filling them cannot start a
  // page load.
  connect(tabs_, &PageTabs::tabChanged, this, [this](int) { OnTcnSelchangePageTab(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnTvnSelchangedDeviceTree(); });
  tree_->SetLists(areas, devices);
  // Every project: a device below another top-level area must be reachable.
  tree_->FillTree(0);
  tree_->UpdateItemStates();
  tabs_->setEnabled(false);
}

CDlgRemoteSetup::~CDlgRemoteSetup() {
  // The tree is a child widget, deleted by the base class after this class's members are gone. A
  // selection change during that teardown would otherwise run the handler on a half-destroyed
  // dialog.
  disconnect(tree_, nullptr, this, nullptr);
  // Pages go first, newest first, while the worker still exists.
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) delete *it;
  pages_.clear();
}

void CDlgRemoteSetup::reject() {
  // Must come before the dialog is hidden and before a pending LoadParams returns: LoadPage asks
  // Leaving() right after it and then gives up without a message box.
  worker_.Leave();
  QDialog::reject();
}

void CDlgRemoteSetup::showEvent(QShowEvent* event) {
  worker_.Stay();
  QDialog::showEvent(event);
}

CConfigPage* CDlgRemoteSetup::TabPage(int set, int tab) const {
  const int s = SetIndex(set);
  if (s < 0 || tab < 0 || tab >= kSlotCount) return nullptr;
  return tab_pages_[static_cast<std::size_t>(s)][static_cast<std::size_t>(tab)];
}

CConfigPage* CDlgRemoteSetup::SlotPage(int set, int tab) const {
  const int s = SetIndex(set);
  if (s < 0 || tab < 0 || tab >= kSlotCount) return nullptr;
  return slots_[static_cast<std::size_t>(s)][static_cast<std::size_t>(tab)];
}

bool CDlgRemoteSetup::Loaded(int set, int tab) const {
  const int s = SetIndex(set);
  if (s < 0 || tab < 0 || tab >= kSlotCount) return false;
  return loaded_[static_cast<std::size_t>(s)][static_cast<std::size_t>(tab)];
}

void CDlgRemoteSetup::InsertCaptions(int set) {
  tabs_->DeleteAllItems();
  const auto& tabs = table_.Tabs(set);
  for (std::size_t i = 0; i < tabs.size(); ++i)
    tabs_->InsertItem(static_cast<int>(i), tabs[i].fixed_caption ? QString::fromUtf8(tabs[i].caption)
                                                                  : op_.GetLangText(tabs[i].caption));
}

// Going through slots_ is enough, because ShowSetPage shows a page only when its slot holds it.
void CDlgRemoteSetup::HideAllPages() {
  for (auto& set : slots_)
    for (CConfigPage* page : set)
      if (page) page->hide();
}

DeviceSession* CDlgRemoteSetup::SessionOfSet(int set) const {
  if (set == kSetDvr) return dvr_session_;
  // Camera and NVR sets share one session pointer, which is why SelectDevice forgets both sets
  // whenever it changes.
  return ipc_session_;
}

void CDlgRemoteSetup::ForgetSet(int set) {
  const int s = SetIndex(set);
  if (s < 0) return;
  const auto si = static_cast<std::size_t>(s);
  slots_[si].fill(nullptr);
  loaded_[si].fill(false);
  // Resets the set's pages even where no load succeeded, since a failed load leaves its slot empty
  // but may have touched the page.
  for (CConfigPage* page : tab_pages_[si])
    if (page) {
      page->hide();
      page->ResetRecords();
    }
}

void CDlgRemoteSetup::ShowNotConnected(const _devInfo* device) {
  if (!device) {
    not_connected_->hide();
    return;
  }
  const std::string text =
      FillFormat(op_.GetLangText("IDS_REMOTE_NOT_CONNECTED").toStdString(), {DeviceNameAndAddress(*device)});
  not_connected_->setText(QString::fromStdString(text));
  // Over the page area, outside the disabled tab control so it reads plainly.
  const QWidget* area = tabs_->PageArea();
  // The note is a child of the dialog, so the area's origin is mapped to dialog coordinates. The
  // margins are in pixels: an area 500 wide gives a note 468 wide, starting 16 in.
  not_connected_->setGeometry(QRect(area->mapTo(this, QPoint(0, 0)), area->size()).adjusted(16, 0, -16, 0));
  not_connected_->show();
  not_connected_->raise();
}

void CDlgRemoteSetup::OnTvnSelchangedDeviceTree() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item || !DeviceTreeBase::Record(item)) return;
  switch (DeviceTreeBase::ItemKind(item)) {
    case kItemArea:
      ShowNotConnected(nullptr);
      // The first tab of the set in use, then no input until a device.
      if (tabs_->GetItemCount() > 0) {
        tabs_->SetCurSel(0);
        // Tabs already flagged as loaded come back without new device calls. While the set has no
        // session yet, LoadPage returns early and no page appears.
        ShowSetPage(set_);
      }
      tabs_->setEnabled(false);
      break;
    case kItemDevice:
      SelectDevice(DeviceTreeBase::DeviceOf(item));
      break;
    default:
      break;
  }
}

void CDlgRemoteSetup::SelectDevice(_devInfo* device) {
  HideAllPages();
  ShowNotConnected(nullptr);
  if (!device) return;
  // Kept for LoadPage, which puts it into the warning about a device that did not answer.
  selected_ = DeviceNameAndAddress(*device);
  if (device->kind == kDeviceKindDvr) {
    CDevice* dvr = device->session ? device->session->AsDvr() : nullptr;
    if (!dvr) {
      tabs_->setEnabled(false);
      ShowNotConnected(device);
      return;
    }
    dvr_session_ = dvr;
    ForgetSet(kSetDvr);
    set_ = kSetDvr;
    InsertCaptions(kSetDvr);
    std::uint32_t caps[4] = {};
    dvr->GetDeviceCaps(caps);
    // Read before ShowSetPage, because LoadPage weighs this level for tabs whose rule is
    // kByUserLevel.
    user_level_ = caps[1];
    tabs_->SetCurSel(0);
    ShowSetPage(kSetDvr);
    tabs_->setEnabled(true);
    return;
  }
  if (device->kind != kDeviceKindCamera) return;
  CDeviceIpcam* camera = device->session ? device->session->AsCamera() : nullptr;
  if (!camera) {
    tabs_->setEnabled(false);
    ShowNotConnected(device);
    return;
  }
  ipc_session_ = camera;
  ForgetSet(kSetCamera);
  ForgetSet(kSetNvr);
  switch (camera->GetKindCode()) {
    case CDeviceIpcam::kKindNvr:
      // Checked before set_ and the captions change, so a refused NVR leaves the earlier captions
      // standing, disabled.
      if (!camera->HasRight(kNvrConfigRight)) {
        palomer::ui::MessageBox(this, op_.GetLangText("IDS_MSGPERMISSIONDENIED"), QString());
        tabs_->setEnabled(false);
        return;
      }
      set_ = kSetNvr;
      break;
    case CDeviceIpcam::kKindCamera:
      set_ = kSetCamera;
      break;
    default:
      tabs_->setEnabled(false);
      return;
  }
  InsertCaptions(set_);
  tabs_->SetCurSel(0);
  ShowSetPage(set_);
  tabs_->setEnabled(true);
}

void CDlgRemoteSetup::OnTcnSelchangePageTab() { ShowSetPage(set_); }

void CDlgRemoteSetup::SelectDvrPage(int tab) {
  if (tabs_->GetCurSel() == tab) return;
  tabs_->SetCurSel(tab);
  ShowSetPage(kSetDvr);
}

void CDlgRemoteSetup::ShowSetPage(int set) {
  const int s = SetIndex(set);
  if (s < 0) return;
  // A reference, not a copy: the slot LoadPage fills below is seen through it at once.
  const auto& held = slots_[static_cast<std::size_t>(s)];
  const int current = tabs_->GetCurSel();
  for (int i = 0; i < kSlotCount; ++i) {
    if (i == current) {
      LoadPage(set, i);
      CConfigPage* page = held[static_cast<std::size_t>(i)];
      if (!page) break;  // nothing to show: the later slots stay as they are
      page->setGeometry(tabs_->PageArea()->rect());
      page->show();
      page->raise();
    } else if (CConfigPage* page = held[static_cast<std::size_t>(i)]) {
      page->hide();
    }
  }
}

void CDlgRemoteSetup::LoadPage(int set, int tab) {
  const int s = SetIndex(set);
  DeviceSession* session = SessionOfSet(set);
  const auto& tabs = table_.Tabs(set);
  if (s < 0 || !session || tab < 0 || tab >= static_cast<int>(tabs.size())) return;
  const auto si = static_cast<std::size_t>(s);
  const auto ti = static_cast<std::size_t>(tab);
  // Cleared only by ForgetSet, so going back and forth between tabs does not ask the device again.
  if (loaded_[si][ti]) return;
  CConfigPage* page = tab_pages_[si][ti];
  if (!page) return;  // a tab without a page shows an empty area
  page->SetSession(session);
  // Clears what an earlier load left, so that NoAnswer() below speaks of this load alone.
  worker_.ForgetNoAnswer();
  const int result = page->LoadParams();
  // Left while loading: nothing more to say or show.
  if (worker_.Leaving()) return;
  LoadRule rule = tabs[ti].rule;
  // With kByUserLevel, level 10 or 11 is handled as kTested and the page is enabled. Any other
  // level, say 3, keeps the rule: a failed load is still reported, and a successful one ends with
  // the page shown but disabled.
  if (rule == LoadRule::kByUserLevel && (user_level_ == 10 || user_level_ == 11)) rule = LoadRule::kTested;
  // Needed because the same page object serves one device after another and may still be disabled
  // from the last one.
  if (rule == LoadRule::kTested) page->setEnabled(true);
  // For kUntested the result is ignored and the slot is filled even after a failure. For the other
  // rules a failure returns before slots_ and loaded_ are set, so showing the tab again repeats
  // the load.
  if (result != 0 && rule != LoadRule::kUntested) {
    // A device that did not answer in time is named, as one not connected is.
    const QString text =
        worker_.NoAnswer()
            ? QString::fromStdString(FillFormat(op_.GetLangText("IDS_REMOTE_NO_ANSWER").toStdString(), {selected_}))
            : op_.GetLangText("IDS_GET_PARA_FAIL");
    palomer::ui::MessageBox(this, text, op_.GetLangText("IDS_TIP"), palomer::ui::kMbOk, palomer::ui::kIconWarning);
    tabs_->setEnabled(false);
    return;
  }
  slots_[si][ti] = page;
  loaded_[si][ti] = true;
  // loaded_ is already set here, so the refusal appears once per selection of the device, not at
  // every visit to the tab.
  if (rule == LoadRule::kByUserLevel) {
    page->setEnabled(false);
    palomer::ui::MessageBox(this, op_.GetLangText("IDS_MSGPERMISSIONDENIED"), QString());
  }
}

void CDlgRemoteSetup::OnPageNotice(int code) {
  if (code != kCfgNotifyVideoStandard) return;
  // Looks in tab_pages_ rather than slots_, so the page is told even when it is not loaded. The
  // cast gives null, and nothing happens, when the page table puts another kind of page there.
  if (auto* video = dynamic_cast<CDvrConfigPage*>(TabPage(kSetDvr, 0))) video->UpdateVideoStandard();
}

}  // namespace palomer::config
