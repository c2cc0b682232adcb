/*
 * Shows the map index as a tree of scenes and marks beside the picture of the selected scene. A
 * show runs Rebuild, which fills the tree silently and then selects its first item; that selection
 * signal is what brings the scene onto the map. Presses on the map come back through callbacks, to
 * select a mark in the tree or open its video. Tree and map work on the host's index, so the host
 * calls Detach before the editor changes it and Refresh afterwards. The video windows belong to
 * the index's records, not to this window.
 */
#include "core/emap/emap_show_main.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "core/emap/display_map.h"
#include "core/emap/map_video_window.h"
#include "core/emap/scene_tree.h"
#include "core/live_view/window_launcher.h"
#include "core/users/operator_context.h"
#include "test_probe/test_probe.h"
#include "ui/message_box.h"

// A dialog-type window is a transient of its parent: the window manager
// keeps it above the main window, also when the main window takes the focus
// back or a modal window over both closes. A plain window would be stacked
// on its own and could open behind the main window.
EMapShowMain::EMapShowMain(const palomer::EMapHosts& hosts, QWidget* parent)
    : QWidget(parent, Qt::Dialog), hosts_(hosts) {
  tree_ = new CIndexTreeCtrl_EE(this);
  tree_->SetLists(&hosts_.map.MapIndex());
  frame_ = new QWidget(this);
  map_ = new Dlg4EMapDisplay(&hosts_.map.MapIndex(), Text("IDS_TOOLTIPS"), frame_);
  map_->text = [this](const char* key) { return Text(key); };
  map_->open_video = [this](palomer::_EmapChnlInfo* mark) { OpenMapVideo(mark); };
  map_->open_playback = [this] { hosts_.map.OpenPlayback(); };
  map_->mark_pressed = [this](palomer::_EmapChnlInfo* mark) { tree_->SelectMarkItem(mark); };
  edit_ = new QPushButton(Text("IDS_SHOWEDITMAP"), this);
  clear_ = new QPushButton(Text("IDS_CLERRDB_BT"), this);
  edit_->setAutoDefault(false);
  clear_->setAutoDefault(false);
  connect(edit_, &QPushButton::clicked, this, [this] { hosts_.map.OnEditEMap(); });
  connect(clear_, &QPushButton::clicked, this, &EMapShowMain::OnClearTables);
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnTreeSelection(item); });
  setWindowTitle(Text("IDS_BTN_EMAP"));
  QPalette white = palette();
  setPalette(white);
  PlaceOnScreen();
}

EMapShowMain::~EMapShowMain() = default;

QString EMapShowMain::Text(const char* key) const { return hosts_.context.GetLangText(key); }

// The window takes the full screen width and the height left below `top`: 20 + 22 + 54 = 96, so
// the fallback size of 1024 x 768 gives a window of 1024 x 672.
void EMapShowMain::PlaceOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
  const int top = kMenuBarHeight + kCaptionHeight + 54;
  move(0, top);
  resize(size.width(), std::max(1, size.height() - top));
}

// The tree ends at h - 58, two pixels above the buttons, and the frame ends eight pixels before
// the right and bottom edges. The lower bounds of 0 keep a very small window from asking for
// negative sizes. The map's position is relative to the frame.
void EMapShowMain::Layout() {
  const int w = width();
  const int h = height();
  tree_->setGeometry(8, 8, 240, std::max(0, h - 66));
  edit_->setGeometry(1, h - 56, 126, 30);
  clear_->setGeometry(128, h - 56, 126, 30);
  frame_->setGeometry(256, 8, std::max(0, w - 264), std::max(0, h - 16));
  map_->setGeometry(0, 0, frame_->width(), frame_->height());
}

void EMapShowMain::resizeEvent(QResizeEvent* event) {
  Layout();
  QWidget::resizeEvent(event);
}

void EMapShowMain::keyPressEvent(QKeyEvent* event) {
  // Enter and Esc do nothing here.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;
    default: QWidget::keyPressEvent(event);
  }
}

void EMapShowMain::showEvent(QShowEvent* event) {
  PlaceOnScreen();
  // Called directly because a show at an unchanged size need not bring a resizeEvent.
  Layout();
  Rebuild();
  QWidget::showEvent(event);
  palomer::ReportShownWhenReady(QStringLiteral("emap"), this, {{"edit", edit_}});
}

void EMapShowMain::hideEvent(QHideEvent* event) {
  // Only the map is emptied; the tree keeps its items until the next show or Detach, so whoever
  // changes the index while the window is hidden still has to call Detach or Refresh.
  map_->ClearMap();
  QWidget::hideEvent(event);
}

void EMapShowMain::Refresh() {
  // A hidden window rebuilds when it is shown.
  if (isVisible())
    Rebuild();
  else
    Detach();
}

void EMapShowMain::Detach() {
  // The remembered item must not outlive the tree's items, and the blocked signals keep the
  // clearing from reaching OnTreeSelection while they go.
  last_scene_item_ = nullptr;
  map_->ClearMap();
  const QSignalBlocker block(tree_);
  tree_->Clear();
}

void EMapShowMain::Rebuild() {
  last_scene_item_ = nullptr;
  map_->ClearMap();
  {
    // Filling makes no selection of its own.
    const QSignalBlocker block(tree_);
    tree_->Refill();
  }
  map_->show();
  if (QTreeWidgetItem* root = tree_->topLevelItem(0)) {
    // currentItemChanged comes only on a real change. Clearing the current item first makes sure
    // that selecting the root emits it, even if the refill left the root current. With an empty
    // tree nothing is selected and the map stays cleared.
    tree_->setCurrentItem(nullptr);
    tree_->setCurrentItem(root);
  }
}

void EMapShowMain::OnTreeSelection(QTreeWidgetItem* item) {
  palomer::FollowSceneSelection(item, *map_, &last_scene_item_);
}

void EMapShowMain::OnClearTables() {
  if (palomer::ui::MessageBox(this, Text("IDS_CLEARDB_REMINDER"), Text("IDS_REMINDER"), palomer::ui::kMbYesNo) !=
      palomer::ui::kIdYes)
    return;
  // The host refreshes this window itself once the index is empty.
  hosts_.map.ClearEMapTables();
}

void EMapShowMain::OpenMapVideo(palomer::_EmapChnlInfo* mark) {
  palomer::_VideoDisplayInfo* record = palomer::VideoOf(hosts_.map.MapIndex(), mark);
  if (!record) return;
  // The record owns the window, so a second opening reuses it, and one closed by CloseMapVideos is
  // made anew here.
  if (!record->video) {
    const CVideo::Hosts hosts{hosts_.context, hosts_.directory, hosts_.sessions, hosts_.launcher};
    record->video = std::make_unique<CVideo>(hosts, mark, this);
  }
  if (auto* window = dynamic_cast<CVideo*>(record->video.get())) window->Open();
}
