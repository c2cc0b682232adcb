/*
 * Passes menu choices and the pane's posted double-click on to the parent widget, which is looked
 * up as a PlayerMenuOwner at each use. With a parent of another type, or none, these requests do
 * nothing.
 */
#include "video_host_wnd.h"

#include <QContextMenuEvent>
#include <QTimer>

#include "flat_menu.h"
#include "player_menu_owner.h"
#include "video_pane.h"

namespace {

std::function<void(QMenu*)>& MenuShownHook() {
  static std::function<void(QMenu*)> hook;
  return hook;
}

}  // namespace

void CVideoHostWnd::SetMenuShownHook(std::function<void(QMenu*)> hook) { MenuShownHook() = std::move(hook); }

CVideoHostWnd::CVideoHostWnd(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
}

void CVideoHostWnd::OnCommand(int command) {
  auto* owner = dynamic_cast<PlayerMenuOwner*>(parentWidget());
  if (!owner) return;
  switch (command) {
    case kCmdOpen: owner->OnFileOpen(); break;
    case kCmdSettings: owner->OnSettings(); break;
    case kCmdFullScreen: owner->ToggleFullScreen(); break;
    case kCmdLanguage: owner->OnLanguage(); break;
    default: break;
  }
}

bool CVideoHostWnd::event(QEvent* event) {
  // The number is compared through PaneEventType because Qt hands out the event type at run time.
  if (event->type() == PaneEventType(kWmPaneDblClk)) {
    if (auto* owner = dynamic_cast<PlayerMenuOwner*>(parentWidget())) owner->ToggleFullScreen();
    return true;
  }
  return QWidget::event(event);
}

void CVideoHostWnd::contextMenuEvent(QContextMenuEvent* event) {
  ShowContextMenu(event->globalPos());
  event->accept();
}

void CVideoHostWnd::ShowContextMenu(QPoint global) {
  auto* owner = dynamic_cast<PlayerMenuOwner*>(parentWidget());
  if (!owner) return;
  CFlatMenu menu(this);
  owner->AppendMenuItems(&menu);
  // exec blocks, so the hook is queued to run inside the menu's own event loop. With the menu as
  // context, the call is dropped if the menu is destroyed first.
  if (const auto& hook = MenuShownHook()) QTimer::singleShot(0, &menu, [&menu, hook] { hook(&menu); });
  QAction* chosen = menu.exec(global);
  update();
  // A menu closed without a choice gives null.
  if (chosen) OnCommand(chosen->data().toInt());
}
