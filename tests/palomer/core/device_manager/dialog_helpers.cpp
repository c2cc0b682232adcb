#include "dialog_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

namespace palomer::test {

Boxes::Boxes() {
  palomer::ui::SetMessageBoxHook([this](const palomer::ui::MessageRequest& r) {
    seen.push_back(r);
    if (!answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    return r.buttons == palomer::ui::kMbYesNo ? static_cast<int>(palomer::ui::kIdYes)
                                              : static_cast<int>(palomer::ui::kIdOk);
  });
}

Boxes::~Boxes() { palomer::ui::SetMessageBoxHook(nullptr); }

QStringList Boxes::Texts() const {
  QStringList texts;
  for (const auto& r : seen) texts << r.text;
  return texts;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Type(QWidget* field, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->clear();
  for (const QChar c : text) {
    // Key presses carry the character as their text (also beyond ASCII).
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
  }
}

}  // namespace palomer::test
