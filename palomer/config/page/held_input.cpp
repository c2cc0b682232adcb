#include "config/page/held_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace palomer::config {
namespace {

enum class Kind { kNone, kPointer, kHeld, kEaten };

// What the window system's input of this type becomes while calls run:
// pointer input is made anew at delivery (a copy of a pointer event shares
// its point with the ones after it), other input is copied, touch and
// tablet input is eaten as the window took none of it during a call.
Kind KindOf(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
      return Kind::kPointer;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Leave:
    case QEvent::Close:
    case QEvent::ContextMenu:
      return Kind::kHeld;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return Kind::kEaten;
    default:
      return Kind::kNone;
  }
}

// Makes the pointer event anew from what it says now.
std::function<std::unique_ptr<QEvent>()> Remade(const QEvent& event) {
  const QEvent::Type type = event.type();
  if (type == QEvent::Wheel) {
    const auto& w = static_cast<const QWheelEvent&>(event);
    return [pos = w.position(), global = w.globalPosition(), pixels = w.pixelDelta(), angle = w.angleDelta(),
            buttons = w.buttons(), modifiers = w.modifiers(), phase = w.phase(), inverted = w.inverted(),
            device = w.pointingDevice(), time = w.timestamp()] {
      auto made = std::make_unique<QWheelEvent>(pos, global, pixels, angle, buttons, modifiers, phase, inverted,
                                                Qt::MouseEventNotSynthesized, device);
      made->setTimestamp(time);
      return std::unique_ptr<QEvent>(std::move(made));
    };
  }
  if (type == QEvent::Enter) {
    const auto& e = static_cast<const QEnterEvent&>(event);
    return [pos = e.position(), scene = e.scenePosition(), global = e.globalPosition(), device = e.pointingDevice()] {
      return std::unique_ptr<QEvent>(std::make_unique<QEnterEvent>(pos, scene, global, device));
    };
  }
  const auto& m = static_cast<const QMouseEvent&>(event);
  return [type, pos = m.position(), scene = m.scenePosition(), global = m.globalPosition(), button = m.button(),
          buttons = m.buttons(), modifiers = m.modifiers(), device = m.pointingDevice(), time = m.timestamp()] {
    auto made = std::make_unique<QMouseEvent>(type, pos, scene, global, button, buttons, modifiers, device);
    made->setTimestamp(time);
    return std::unique_ptr<QEvent>(std::move(made));
  };
}

std::function<std::unique_ptr<QEvent>()> Copied(const QEvent& event) {
  std::shared_ptr<const QEvent> copy(event.clone());
  return [copy] { return std::unique_ptr<QEvent>(copy->clone()); };
}

// The window a window of the program was opened from or sits in.
const QWindow* Above(const QWindow* window) {
  return window->parent() ? window->parent() : window->transientParent();
}

// Whether a modal window now keeps input from `window`.
bool Blocked(const QWindow* window) {
  const QWindow* modal = QGuiApplication::modalWindow();
  if (!modal || !modal->isVisible()) return false;
  for (const QWindow* w = window; w; w = Above(w))
    if (w == modal) return false;  // the modal window or one it opened
  if (modal->modality() == Qt::ApplicationModal) return true;
  for (const QWindow* w = Above(modal); w; w = Above(w))
    if (w == window) return true;
  return false;
}

bool IsEscape(const QEvent& event) {
  return (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease) &&
         static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
}

}  // namespace

HeldInput::HeldInput(QObject* parent) : QObject(parent) {}

HeldInput* HeldInput::Of() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  static QPointer<HeldInput> the_one;
  if (!the_one) the_one = new HeldInput(app);
  return the_one;
}

void HeldInput::Hold(const LeaveWindow& leave) {
  if (depth_++ == 0) Watch(true);
  if (leave.window) leave_windows_.push_back(Leave{leave.window, leave.left});
}

void HeldInput::Release() {
  if (depth_ == 0 || --depth_ > 0) return;
  DropForLeft();
  leave_windows_.clear();
  if (held_.empty())
    Watch(false);
  else
    DeliverLater();
}

const HeldInput::Leave* HeldInput::LeaveOf(const QWindow* window) const {
  for (const Leave& leave : leave_windows_) {
    const QWindow* handle = leave.window ? leave.window->windowHandle() : nullptr;
    if (!handle) continue;
    for (const QWindow* w = window; w; w = Above(w))
      if (w == handle) return &leave;
  }
  return nullptr;
}

void HeldInput::DropForLeft() {
  std::erase_if(held_, [this](const Input& input) {
    const Leave* leave = input.window ? LeaveOf(input.window) : nullptr;
    return leave && leave->left && *leave->left;
  });
}

void HeldInput::Watch(bool on) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || on == watching_) return;
  watching_ = on;
  if (on)
    app->installEventFilter(this);
  else
    app->removeEventFilter(this);
}

void HeldInput::DeliverLater() {
  if (delivery_posted_) return;
  delivery_posted_ = true;
  QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void HeldInput::Deliver() {
  delivery_posted_ = false;
  // In order; input for a window that a modal window blocks waits until it
  // is unblocked, the rest goes on (the modal window's own input among it).
  // A delivery may start calls (held anew) or open and close windows: each
  // step looks again.
  while (depth_ == 0) {
    const auto next = std::find_if(held_.begin(), held_.end(), [](const Input& input) {
      return !input.receiver || !input.in_window || !input.window || !input.window->isVisible() ||
             !Blocked(input.window);
    });
    if (next == held_.end()) break;
    Input input = std::move(*next);
    held_.erase(next);
    // Gone, or its window is no longer shown: dropped.
    if (!input.receiver || (input.in_window && (!input.window || !input.window->isVisible()))) continue;
    const std::unique_ptr<QEvent> event = input.make();
    QCoreApplication::sendEvent(input.receiver, event.get());
  }
  if (depth_ == 0 && held_.empty()) Watch(false);
}

bool HeldInput::eventFilter(QObject* watched, QEvent* event) {
  if (!watched || !event) return false;
  const QEvent::Type type = event->type();
  if (depth_ == 0) {
    // Waiting for a window to be shown unblocked, or for a hidden one's input
    // to be dropped.
    if (!held_.empty() && watched->isWindowType() && (type == QEvent::WindowUnblocked || type == QEvent::Hide))
      DeliverLater();
    return false;
  }
  if (type == QEvent::Shortcut) {
    // A key the shortcut map took before any window saw it.
    QWindow* focus = QGuiApplication::focusWindow();
    held_.push_back(Input{watched, focus, focus != nullptr, Copied(*event), type});
    return true;
  }
  const Kind kind = KindOf(type);
  if (kind == Kind::kNone || !event->spontaneous()) return false;
  // The window system's input comes to a window; input made for a widget
  // (as a test's is) is held the same way.
  QWindow* window = nullptr;
  if (watched->isWindowType())
    window = static_cast<QWindow*>(watched);
  else if (watched->isWidgetType())
    window = static_cast<QWidget*>(watched)->window()->windowHandle();
  else
    return false;
  if (const Leave* leave = window ? LeaveOf(window) : nullptr) {
    // Its request to leave acts now (also the close that leaving makes).
    if (IsEscape(*event) ||
        (type == QEvent::Close && (watched == leave->window || watched == leave->window->windowHandle())))
      return false;
    if (leave->left && *leave->left) return true;  // left: dropped
  }
  if (kind == Kind::kEaten) return true;
  if (type == QEvent::MouseButtonDblClick && watched->isWindowType() && !held_.empty() &&
      held_.back().receiver == watched && held_.back().type == QEvent::MouseButtonPress) {
    // The press that made the double click reaches no widget.
    held_.pop_back();
  }
  held_.push_back(
      Input{watched, window, window != nullptr, kind == Kind::kPointer ? Remade(*event) : Copied(*event), type});
  return true;
}

}  // namespace palomer::config
