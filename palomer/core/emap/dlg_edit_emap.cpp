/*
 * Turns the operator's actions in the scene tree, the device tree and the map into changes of the
 * shared map index. The editor works on the host's own index through a reference, so a change
 * takes effect at once and closing the window undoes nothing. Tree items and mark windows refer to
 * records the index owns, so a new record goes into the index before it is shown, and the map
 * drops its windows before records are deleted. Menu commands act on the current tree item, which
 * the menu code sets first. A changed selection leads through OnSceneSelection to the map, and a
 * pressed mark leads back to its tree item.
 */
#include "core/emap/dlg_edit_emap.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <cstring>

#include "base_services/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/emap/edit_map.h"
#include "core/emap/emap_dialogs.h"
#include "core/emap/scene_tree.h"
#include "core/users/operator_context.h"
#include "test_probe/test_probe.h"
#include "ui/message_box.h"

using palomer::_EmapChnlInfo;
using palomer::_SceneInfo;
using palomer::SceneTreeBase;

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

// A field filled to its last byte has no closing zero, so the read also stops at the field's size.
QString FieldText(const char* field, std::size_t size) {
  return QString::fromUtf8(field, static_cast<int>(strnlen(field, size)));
}

}  // namespace

// hosts_ holds references and index_ refers to the host's index, so the objects behind them must
// outlive the dialog.
DlgEditEMap::DlgEditEMap(const palomer::EMapHosts& hosts, QWidget* parent)
    : QDialog(parent), hosts_(hosts), index_(hosts.map.MapIndex()) {
  scene_tree_ = new CIndexTreeCtrl_E(this);
  scene_tree_->SetListsAndMenu(&index_);
  scene_tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  device_tree_ = new CIndexTreeCtrl_D(this);
  palomer::DeviceLists& lists = hosts_.directory.Lists();
  device_tree_->SetLists(&lists.areas, &lists.devices, &lists.channels);
  scene_label_ = new QLabel(Text("IDS_BTN_EMAP"), this);
  device_label_ = new QLabel(Text("IDS_DEVICE"), this);
  frame_ = new QWidget(this);
  // The map is a child of frame_, not of the dialog, so Layout places it in the frame's
  // coordinates.
  map_ = new DlgEMap4EditShow(&index_, Text("IDS_TOOLTIPS"), frame_);
  map_->mark_pressed = [this](_EmapChnlInfo* mark) { SelectMarkItem(mark); };
  setWindowTitle(Text("IDS_SHOWEDITMAP"));

  // Every scene with its subtree; every top-level area of the device tree.
  scene_tree_->Refill();
  // Both trees are filled before the signals are connected, so current-item changes during the
  // filling do not reach OnSceneSelection.
  device_tree_->FillTree(0);

  connect(scene_tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnSceneSelection(item); });
  // A scrolling view reports the point in viewport coordinates, while PrepareSceneMenu expects a
  // screen point.
  connect(scene_tree_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OnContextMenu(scene_tree_->viewport()->mapToGlobal(at)); });
  connect(device_tree_, &CIndexTreeCtrl_D::treeDrop, this,
          [this](std::uint32_t point, int kind) { OnTreeDrop(point, kind); });

  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window starts from 1024 by 768, so that Layout has a size to work
  // with.
  setGeometry(QRect(QPoint(0, 0), screen ? screen->geometry().size() : QSize(1024, 768)));
  setWindowState(windowState() | Qt::WindowMaximized);
  Layout();
}

DlgEditEMap::~DlgEditEMap() = default;

QString DlgEditEMap::Text(const char* key) const { return hosts_.context.GetLangText(key); }

void DlgEditEMap::Message(const char* key) { palomer::ui::MessageBox(this, Text(key), QStringLiteral("Palomer")); }

bool DlgEditEMap::Confirm(const char* key) {
  return palomer::ui::MessageBox(this, Text(key), Text("IDS_REMINDER"), palomer::ui::kMbOkCancel,
                                 palomer::ui::kIconWarning) == palomer::ui::kIdOk;
}

// Splits the height left after 52 pixels of labels and gaps evenly between the two trees. With a
// 1024 by 768 window, a is 358: the scene tree covers 22 to 380, the device label starts at 386,
// and the device tree covers 402 to 760, which leaves 8 pixels below. The frame gets 760 by 752.
// The std::max calls keep a very small window from giving negative sizes.
void DlgEditEMap::Layout() {
  const int w = width();
  const int h = height();
  const int a = (h - 52) / 2;
  scene_label_->setGeometry(8, 8, 80, 12);
  scene_tree_->setGeometry(8, 22, 240, std::max(0, a));
  device_label_->setGeometry(8, a + 28, 80, 12);
  device_tree_->setGeometry(8, a + 44, 240, std::max(0, h - a - 52));
  frame_->setGeometry(256, 8, std::max(0, w - 264), std::max(0, h - 16));
  map_->setGeometry(0, 0, frame_->width(), frame_->height());
}

void DlgEditEMap::resizeEvent(QResizeEvent* event) {
  Layout();
  QDialog::resizeEvent(event);
}

void DlgEditEMap::showEvent(QShowEvent* event) {
  // Full screen again, also after the screen changed.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  Layout();
  QDialog::showEvent(event);
  palomer::ReportShownWhenReady(QStringLiteral("emapeditor"), this, {{"scenes", scene_tree_->viewport()}}, true);
}

// ---- the scene tree ------------------------------------------------------------------

void DlgEditEMap::OnSceneSelection(QTreeWidgetItem* item) {
  // last_scene_item_ is passed by address, so its value carries over from one selection to the
  // next. OnDeleteScene has to reset it when the item goes.
  palomer::FollowSceneSelection(item, *map_, &last_scene_item_);
}

void DlgEditEMap::SelectMarkItem(_EmapChnlInfo* mark) { scene_tree_->SelectMarkItem(mark); }

// Chooses between the two popups of the tree's menu: position 0 for scenes, position 1 for marks.
// The result is a submenu of that menu, so the caller runs it but does not delete it. It also
// changes the current item, on which the commands then work.
QMenu* DlgEditEMap::PrepareSceneMenu(const QPoint& screen) {
  QMenu* resource = scene_tree_->GetPopupMenu();
  if (!resource) return nullptr;
  const QPoint at = scene_tree_->viewport()->mapFromGlobal(screen);
  if (!scene_tree_->viewport()->rect().contains(at)) return nullptr;
  const QList<QAction*> popups = resource->actions();
  // Gives null both for a missing position and for an entry without a submenu; the check further
  // down catches either.
  auto popup = [&](int pos) -> QMenu* { return pos < popups.size() ? popups[pos]->menu() : nullptr; };
  struct Label {
    int command;
    const char* key;
  };
  // Matches labels to entries by position and stops at the shorter of the two lists. The command
  // number goes into the action's data, where OnContextMenu reads it back. Enabling each entry
  // undoes a disabling left by an earlier call if the same menu is handed out again.
  auto relabel = [this](QMenu* menu, std::initializer_list<Label> labels) {
    const QList<QAction*> items = menu->actions();
    int pos = 0;
    for (const Label& l : labels) {
      if (pos >= items.size()) break;
      items[pos]->setData(l.command);
      items[pos]->setText(Text(l.key));
      items[pos]->setEnabled(true);
      ++pos;
    }
    return items;
  };
  QMenu* scenes = popup(0);
  QMenu* marks = popup(1);
  if (!scenes || !marks) return nullptr;
  const QList<QAction*> scene_items = relabel(scenes, {{kCmdAddScene, "IDS_MENU_EMAP_SCENE_ADD"},
                                                       {kCmdAddChildScene, "IDS_MENU_EMAP_SUBSCENE_ADD"},
                                                       {kCmdModifyScene, "IDS_MENU_EMAP_SCENE_MOD"},
                                                       {kCmdDeleteScene, "IDS_EMAP_SCENE_DEL"}});
  // With no scene there is no item to hit, so the menu opens anywhere in the tree and only adding
  // a top scene stays enabled.
  if (scene_tree_->topLevelItemCount() == 0) {
    for (int i = 1; i < scene_items.size(); ++i) scene_items[i]->setEnabled(false);
    return scenes;
  }
  QTreeWidgetItem* item = scene_tree_->itemAt(at);
  if (!item) return nullptr;
  // Must come before the menu opens: the command handlers take their target from currentItem(),
  // not from the click.
  scene_tree_->setCurrentItem(item);
  if (SceneTreeBase::MarkOf(item)) {
    relabel(marks, {{kCmdModifyChannel, "IDS_MENU_EMAP_CHNL_MOD"}, {kCmdRemoveChannel, "IDS_MENU_EMAP_CHNL_DEL"}});
    return marks;
  }
  const _SceneInfo* scene = SceneTreeBase::SceneOf(item);
  if (!scene) return nullptr;
  // On a child scene a top scene cannot be added; the child, change and delete entries stay
  // enabled.
  if (scene->TYPE != 0) scene_items[0]->setEnabled(false);
  return scenes;
}

void DlgEditEMap::OnContextMenu(const QPoint& screen) {
  QMenu* menu = PrepareSceneMenu(screen);
  if (!menu) return;
  // exec blocks until the menu closes and gives null when it is dismissed. An entry without a
  // command number fails toInt and does nothing.
  if (QAction* chosen = menu->exec(screen)) {
    bool ok = false;
    const int command = chosen->data().toInt(&ok);
    if (ok) OnCommand(command);
  }
}

void DlgEditEMap::OnCommand(int command) {
  switch (command) {
    case kCmdAddScene: OnAddScene(); break;
    case kCmdAddChildScene: OnAddChildScene(); break;
    case kCmdModifyScene: OnModifyScene(); break;
    case kCmdDeleteScene: OnDeleteScene(); break;
    case kCmdModifyChannel: OnModifyChannel(); break;
    case kCmdRemoveChannel: OnRemoveChannel(); break;
    default: break;
  }
}

// ---- scenes ----------------------------------------------------------------------------

void DlgEditEMap::OnAddScene() {
  palomer::AddScene2MapDlg dialog(1, [this](const char* key) { return Text(key); }, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The record is made only after OK, so a cancelled dialog changes neither the index nor the key
  // counter.
  auto scene = std::make_unique<_SceneInfo>();
  palomer::le::SetText(scene->NAME, Utf8(dialog.Name()));
  palomer::le::SetText(scene->REMARK, Utf8(dialog.Remark()));
  scene->TYPE = 0;
  // TYPE 0 marks a top scene, which hangs below no other, so its INDEX_KEY is 0.
  scene->INDEX_KEY = 0;
  scene->KEY = palomer::NextSceneKey(hosts_.directory.Lists().counters);
  scene->picture = dialog.Picture();
  // The plain pointer is taken before the move empties scene. It stays valid when the list grows,
  // because the list moves the owning pointers and not the record.
  _SceneInfo* s = scene.get();
  index_.scenes.push_back(std::move(scene));
  scene_tree_->InsertScene(s);
  if (QTreeWidgetItem* selected = scene_tree_->currentItem()) selected->setExpanded(true);
}

void DlgEditEMap::OnAddChildScene() {
  QTreeWidgetItem* selected = scene_tree_->currentItem();
  if (!selected) {
    Message("IDS_SELECTSCENE");
    return;
  }
  _SceneInfo* parent = SceneTreeBase::SceneOf(selected);
  // An item for which SceneOf finds no scene ends the command without a message.
  if (!parent) return;
  palomer::AddScene2MapDlg dialog(0, [this](const char* key) { return Text(key); }, this);
  if (dialog.exec() != QDialog::Accepted) return;
  auto scene = std::make_unique<_SceneInfo>();
  palomer::le::SetText(scene->NAME, Utf8(dialog.Name()));
  palomer::le::SetText(scene->REMARK, Utf8(dialog.Remark()));
  scene->TYPE = 1;
  // The parent's KEY is the only link to the parent: below a scene with KEY 4 the child gets
  // INDEX_KEY 4. TYPE 1 keeps it out of the top scenes.
  scene->INDEX_KEY = parent->KEY;
  scene->KEY = palomer::NextSceneKey(hosts_.directory.Lists().counters);
  scene->picture = dialog.Picture();
  _SceneInfo* s = scene.get();
  index_.scenes.push_back(std::move(scene));
  scene_tree_->InsertChildScene(selected, s);
  selected->setExpanded(true);
}

void DlgEditEMap::OnModifyScene() {
  QTreeWidgetItem* selected = scene_tree_->currentItem();
  if (!selected) {
    Message("IDS_SELECTSCENEMODIFY");
    return;
  }
  _SceneInfo* scene = SceneTreeBase::SceneOf(selected);
  if (!scene) return;
  palomer::DlgEmapModifyScene dialog(FieldText(scene->NAME, sizeof scene->NAME),
                                     FieldText(scene->REMARK, sizeof scene->REMARK),
                                     [this](const char* key) { return Text(key); }, this);
  if (dialog.exec() != QDialog::Accepted) return;
  palomer::le::SetText(scene->NAME, Utf8(dialog.Name()));
  palomer::le::SetText(scene->REMARK, Utf8(dialog.Remark()));
  // Without a newly taken picture the scene keeps the one it has; name and remark are written
  // either way.
  if (dialog.HasNewPicture()) scene->picture = dialog.Picture();
  // Read back from the record, so the tree shows the name as it was stored.
  selected->setText(0, FieldText(scene->NAME, sizeof scene->NAME));
  selected->setExpanded(true);
}

void DlgEditEMap::OnDeleteScene() {
  QTreeWidgetItem* selected = scene_tree_->currentItem();
  if (!selected) {
    Message("IDS_SELECTSCENEDELETE");
    return;
  }
  if (!SceneTreeBase::Info(selected)) return;
  if (!Confirm("IDS_SUREDELETESCENE")) return;
  if (SceneTreeBase::SceneOf(selected)) {
    // The map lets go of the scene before it goes.
    map_->ClearMap();
    // The item is about to be destroyed, so the remembered pointer is dropped first and no later
    // selection is compared with it.
    last_scene_item_ = nullptr;
    scene_tree_->DeleteSceneItem(selected);
  }
  if (QTreeWidgetItem* root = scene_tree_->topLevelItem(0)) {
    // currentItemChanged is sent only for a real change. The root may already be current after the
    // deletion, so the selection is cleared first and setting the root then reaches
    // OnSceneSelection, which fills the map again.
    scene_tree_->setCurrentItem(nullptr);
    scene_tree_->setCurrentItem(root);
    root->setExpanded(true);
  } else {
    // No scene is left to select, so no selection change would empty the map.
    map_->ClearMap();
  }
}

// ---- marks -------------------------------------------------------------------------------

void DlgEditEMap::OnModifyChannel() {
  QTreeWidgetItem* selected = scene_tree_->currentItem();
  if (!selected) {
    Message("IDS_MODIFYCHANEL");
    return;
  }
  _EmapChnlInfo* mark = SceneTreeBase::MarkOf(selected);
  if (!mark) return;
  palomer::DlgEmapModifyChnl dialog(FieldText(mark->NAME, sizeof mark->NAME),
                                    FieldText(mark->REMARK, sizeof mark->REMARK),
                                    [this](const char* key) { return Text(key); }, this);
  if (dialog.exec() != QDialog::Accepted) return;
  palomer::le::SetText(mark->NAME, Utf8(dialog.Name()));
  palomer::le::SetText(mark->REMARK, Utf8(dialog.Remark()));
  selected->setText(0, FieldText(mark->NAME, sizeof mark->NAME));
  if (selected->parent()) selected->parent()->setExpanded(true);
}

void DlgEditEMap::OnRemoveChannel() {
  QTreeWidgetItem* selected = scene_tree_->currentItem();
  if (!selected) {
    Message("IDS_DELETECHANEL");
    return;
  }
  if (!Confirm("IDS_SUREDELETECHANEL")) return;
  _EmapChnlInfo* mark = SceneTreeBase::MarkOf(selected);
  if (!mark) return;
  // Taken now, because the selected item no longer exists after the deletion.
  QTreeWidgetItem* scene_item = selected->parent();
  // The mark's window points to the mark, so it goes while the record and the item's info still
  // exist.
  map_->RemoveMarks(SceneTreeBase::Info(selected));
  // Removes the mark with its video record (its window closes its channel).
  scene_tree_->DeleteMarkItem(selected);
  if (scene_item) scene_item->setExpanded(true);
}

// Places a dragged channel on the selected scene. A drop that is ignored also returns 0, so 0 does
// not prove that a mark was added; -1 is kept for a channel that already has a mark.
int DlgEditEMap::OnTreeDrop(std::uint32_t packed_point, int kind) {
  const QPoint point = palomer::DeviceTreeBase::UnpackDropPoint(packed_point);
  QWidget* view = map_->viewport();
  // The view's rectangle is built in screen coordinates, like the drop point. Areas and devices,
  // and drops outside the visible map, are ignored.
  if (kind != palomer::kItemChannel || !QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(point))
    return 0;
  palomer::_ChnlInfo* channel = device_tree_->GetSelectedChannel();
  QTreeWidgetItem* selected = scene_tree_->currentItem();
  if (!channel || !SceneTreeBase::Info(selected)) return 0;
  // The whole index is searched, so a channel has at most one mark across all scenes, not one per
  // scene.
  if (palomer::IsChannelPlaced(index_, channel->id)) {
    Message("IDS_EXISTCHANEL");
    return -1;
  }
  // With a mark selected, the drop goes to the scene that holds it, which is its parent item.
  QTreeWidgetItem* scene_item = SceneTreeBase::SceneOf(selected) ? selected : selected->parent();
  _SceneInfo* scene = SceneTreeBase::SceneOf(scene_item);
  if (!scene) return 0;
  // The drop point in picture coordinates (the picture scrolls under the view).
  const QPoint at = map_->Picture()->mapFromGlobal(point);
  auto mark = std::make_unique<_EmapChnlInfo>();
  // Taken after all checks, so a refused drop uses up no key.
  mark->KEY = palomer::NextMarkKey(hosts_.directory.Lists().counters);
  mark->INDEX_KEY = scene->KEY;
  mark->CHNL_KEY = channel->id;
  palomer::le::SetText(mark->NAME, std::string(channel->name, strnlen(channel->name, sizeof channel->name)));
  // The position is stored in 16 bits, so it is limited before the cast: -5 becomes 0 and 70000
  // becomes 65535 instead of wrapping round.
  mark->X_POS = static_cast<std::uint16_t>(std::clamp(at.x(), 0, 0xFFFF));
  mark->Y_POS = static_cast<std::uint16_t>(std::clamp(at.y(), 0, 0xFFFF));
  // The index takes ownership and adds the mark's video record. The tree and the map then get the
  // same plain pointer.
  _EmapChnlInfo* m = palomer::AddMark(index_, std::move(mark));
  scene_tree_->InsertMark(scene_item, m);
  map_->AddMark(m);
  // Makes the scene current even if a mark was selected, so the next drop goes to the same scene.
  scene_tree_->setCurrentItem(scene_item);
  scene_item->setExpanded(true);
  return 0;
}
