// What the pages of the local setup window share: the page colour painted
// behind everything, labels in the house label style, plain buttons, and
// controls found by their control numbers (each control's object name is
// its number).
#pragma once

#include <QString>
#include <QWidget>

class CLabel;
class QPushButton;

namespace palomer {

class OperatorContext;

class SetupPageBase : public QWidget {
  Q_OBJECT

 public:
  SetupPageBase(OperatorContext& op, QWidget* parent);

  // The control with number `id`, or null.
  QWidget* Control(int id) const;
  template <class T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  // The operator's text of a key.
  QString Text(const char* key) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A label in the house style showing `text` as it stands.
  CLabel* AddLabel(int id, const QString& text, const QRect& at);
  // A label showing the text of `key`.
  CLabel* AddKeyLabel(int id, const char* key, const QRect& at) { return AddLabel(id, Text(key), at); }
  QPushButton* AddButton(int id, const char* key, const QRect& at);
  // Gives `w` the number `id`.
  static void Number(QWidget* w, int id);

  OperatorContext& op_;
};

}  // namespace palomer
