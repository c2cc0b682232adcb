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
        made_.erase(w);
        if (w->isModal()) {
          shown_.insert(w);
          Lend(w);
        }
        EndWhenNoneLeft();
        break;
      // Closed: followed until it is destroyed (what it saves then has
      // the reserve too) or, when it is kept, until the event loop runs.
      default:
        if (shown_.erase(w) != 0) {
          closing_.insert(w);
          ForgetAtTheNextTurn();
        }
        break;
    }
  }

  void Lend(QWidget* w) {
    connect(w, &QObject::destroyed, this, &WindowWatch::Forget, Qt::UniqueConnection);
    if (!loan_) loan_ = std::make_unique<DescriptorReserveLoan>();
    // One made and never shown is followed until the event loop runs.
    if (!made_.empty()) ForgetAtTheNextTurn();
  }

  void Forget(QObject* w) {
    made_.erase(w);
    shown_.erase(w);
    closing_.erase(w);
    EndWhenNoneLeft();
  }

  // The reserve is held again at once when no window needs it: the code
  // that goes on after a window closed (starting channels, say) must not
  // find it free.
  void EndWhenNoneLeft() {
    if (!loan_ || !made_.empty() || !shown_.empty() || !closing_.empty()) return;
    loan_.reset();
    // A window's parts (a file dialog's listing thread) go after it; what
    // they held is taken back when the event loop runs.
    QTimer::singleShot(0, this, [] { RefillDescriptorReserve(); });
  }

  void ForgetAtTheNextTurn() {
    if (turn_posted_) return;
    turn_posted_ = true;
    QTimer::singleShot(0, this, [this] {
      turn_posted_ = false;
      made_.clear();
      closing_.clear();
      EndWhenNoneLeft();
    });
  }

  std::set<QObject*> made_;     // dialogs made since the event loop last ran, not shown yet
  std::set<QObject*> shown_;    // modal windows shown
  std::set<QObject*> closing_;  // modal windows closed since the event loop last ran, not destroyed yet
  std::unique_ptr<DescriptorReserveLoan> loan_;
  bool turn_posted_ = false;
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
