#include "ui/window_reserve.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <set>

#include "ui/descriptor_reserve.h"

namespace palomer::ui {
namespace {

// Windows that open over the program's: dialogs (file dialogs and boxes
// among them) and plain windows; never a menu, a tooltip or a splash.
bool IsOpenedWindow(const QWidget* w) {
  if (!w->isWindow()) return false;
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

class WindowWatch final : public QObject {
 public:
  explicit WindowWatch(QObject* parent) : QObject(parent) {}

  bool Lent() const { return loan_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ParentChange || type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (IsOpenedWindow(w)) Follow(w, type);
    }
    return false;
  }

 private:
  void Follow(QWidget* w, QEvent::Type type) {
    switch (type) {
      // Made over another window (its constructor runs now): a file
      // dialog starts its listing thread before it shows.
      case QEvent::ParentChange:
        if (w->parentWidget() && w->windowType() != Qt::Window) {
          made_.insert(w);
          Lend(w);
        }
        break;
      case QEvent::Show:
        if (w->isModal()) {
          shown_.insert(w);
          Lend(w);
        }
        break;
      default: Forget(w); break;
    }
  }

  void Lend(QWidget* w) {
    connect(w, &QObject::destroyed, this, &WindowWatch::Forget, Qt::UniqueConnection);
    if (!loan_) loan_ = std::make_unique<DescriptorReserveLoan>();
    // A window only made is followed until the event loop runs again: by
    // then it shows modally or needs nothing more.
    EndWhenBackInTheEventLoop();
  }

  void Forget(QObject* w) {
    made_.erase(w);
    shown_.erase(w);
    EndWhenBackInTheEventLoop();
  }

  void EndWhenBackInTheEventLoop() {
    if (check_posted_) return;
    check_posted_ = true;
    QTimer::singleShot(0, this, [this] {
      check_posted_ = false;
      made_.clear();
      if (shown_.empty()) loan_.reset();
    });
  }

  std::set<QObject*> made_;   // dialogs made since the event loop last ran
  std::set<QObject*> shown_;  // modal windows shown
  std::unique_ptr<DescriptorReserveLoan> loan_;
  bool check_posted_ = false;
};

QPointer<WindowWatch>& TheWatch() {
  static QPointer<WindowWatch> watch;
  return watch;
}

}  // namespace

void LendReserveToWindows() {
  if (TheWatch() || !qApp) return;
  TheWatch() = new WindowWatch(qApp);
  qApp->installEventFilter(TheWatch());
}

bool ReserveLentToWindows() { return TheWatch() && TheWatch()->Lent(); }

}  // namespace palomer::ui
