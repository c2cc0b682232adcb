// Helpers of the device manager's dialog tests: message boxes answered from
// a queue and recorded, acting on the next modal dialog of a type, typing.
#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

#include "gui/gui_fixture.h"
#include "ui/message_box.h"

namespace palomer::test {

// Records every message box; answers from `answers` (OK when none queued).
class Boxes {
 public:
  Boxes();
  ~Boxes();
  std::vector<palomer::ui::MessageRequest> seen;
  std::deque<int> answers;
  QStringList Texts() const;
};

// Runs `act` on the next shown modal dialog of type T, once.
template <typename T>
void OnModalOf(std::function<void(T*)> act) {
  OnModal([](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; }, [act](QWidget* w) { act(dynamic_cast<T*>(w)); });
}

// Runs the event loop until `done` holds; false after `ms`.
bool WaitUntil(const std::function<bool()>& done, int ms = 20000);

// Types text into a field as the operator would (validators apply).
void Type(QWidget* field, const QString& text);

}  // namespace palomer::test
