// What the pages of the local setup window share: the page colour painted
// behind everything, labels in the house label style and plain buttons
// whose captions are drawn smaller where they would not fit, controls found
// by their control numbers (each control's object name is its number), and
// the changes a page holds unsaved.
#pragma once

#include <QString>
#include <QWidget>
#include <initializer_list>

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

  // Changes the operator made on the page and has not saved yet: whether
  // there are any, saving them (false when they could not be saved; the
  // page has told why) and going back to the saved values. A page that
  // saves as it goes has none.
  virtual bool HasUnsavedChanges() const { return false; }
  virtual bool SaveChanges() { return true; }
  virtual void DropChanges() {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A label in the house style showing `text` as it stands.
  CLabel* AddLabel(int id, const QString& text, const QRect& at);
  // A label showing the text of `key`.
  CLabel* AddKeyLabel(int id, const char* key, const QRect& at) { return AddLabel(id, Text(key), at); }
  QPushButton* AddButton(int id, const char* key, const QRect& at);
  // The width a label in the house style needs to show the text of each
  // key on one line: the widest of them.
  int LabelWidthFor(std::initializer_list<const char*> keys) const;
  // The width a plain button needs to show the text of `key` whole.
  int ButtonWidthFor(const char* key) const;
  // Gives `w` the number `id`.
  static void Number(QWidget* w, int id);

  OperatorContext& op_;
};

}  // namespace palomer
