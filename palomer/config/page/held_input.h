// The program's input held back while device calls run. Whatever the
// window system brings meanwhile (keys, clicks, wheel turns, pointer moves,
// a window manager's close) is kept in its order and delivered once the
// last call has returned, when the event loop runs next: nothing the
// operator does during a call is lost, and nothing reaches a page while its
// call is under way. Held input goes to its window only while that window
// is shown (input for a window hidden meanwhile is dropped) and not blocked
// by a modal window (a message box the page showed after its call): input
// for it waits until the box has closed, the rest goes on. Touch and tablet
// input made during a call is not kept.
//
// A window that may be left while its calls run (the leave window) takes
// its Escape key and its close box at once; once it is left, the input held
// for it and what arrives for it afterwards are dropped.
//
// One per application, on the user-interface thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;
class QWindow;

namespace palomer::config {

class HeldInput : public QObject {
 public:
  // A window whose request to leave passes while input is held, and the
  // flag that says it was left (both must outlive the hold).
  struct LeaveWindow {
    QWidget* window = nullptr;
    const std::atomic<bool>* left = nullptr;
  };

  // The application's (made on first use); null without an application.
  static HeldInput* Of();

  // Holds input from now until the matching Release().
  void Hold(const LeaveWindow& leave);
  // Ends one Hold(); after the last one, what is held is delivered when
  // the event loop runs next.
  void Release();

  // Holds input for the life of the object.
  class Scope {
   public:
    Scope(HeldInput* input, const LeaveWindow& leave) : input_(input) {
      if (input_) input_->Hold(leave);
    }
    ~Scope() {
      if (input_) input_->Release();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    QPointer<HeldInput> input_;
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Input {
    QPointer<QObject> receiver;
    QPointer<QWindow> window;  // the window it was made in
    bool in_window = false;    // whether it was made in one
    std::function<std::unique_ptr<QEvent>()> make;
    int type = 0;  // QEvent::Type
  };
  struct Leave {
    QPointer<QWidget> window;
    const std::atomic<bool>* left = nullptr;
  };

  explicit HeldInput(QObject* parent);
  // Delivers in order what may be delivered now.
  void Deliver();
  void DeliverLater();
  void Watch(bool on);
  // The leave window `window` belongs to (itself or a window it opened),
  // if any.
  const Leave* LeaveOf(const QWindow* window) const;
  // Drops what is held for the windows that were left.
  void DropForLeft();

  int depth_ = 0;
  bool watching_ = false;
  bool delivery_posted_ = false;
  std::vector<Leave> leave_windows_;
  std::deque<Input> held_;
};

}  // namespace palomer::config
