// The small name dialogs: a new project or area (CDlgGroupAdd), a new
// name for one (CDlgGroupMod), and the name under which the group page
// saves a configuration file (CDlgFileName). They only collect the name;
// their callers create, rename or store.
#pragma once

#include <QDialog>
#include <QString>

#include "core/device_tree/device_records.h"

class QLabel;
class QPushButton;

namespace palomer {
class BoundedTextEdit;
}

// A label, one name field, OK and Cancel. OK (also Enter) runs Confirm().
class NameDialogBase : public QDialog {
  Q_OBJECT

 public:
  enum Id { kOk = 1, kCancel = 2, kNameLabel = 559 };

  QString Name() const { return name_; }
  palomer::BoundedTextEdit* NameEdit() const { return edit_; }
  QPushButton* OkButton() const { return ok_; }

  // Reads the field; closes with OK when the name is acceptable.
  void OnOK();

 protected:
  NameDialogBase(int max_chars, int max_bytes, QWidget* parent);
  // Whether the name may be confirmed; otherwise the dialog tells the
  // operator why and stays open.
  virtual bool Accepts(const QString& name);

 private:
  palomer::BoundedTextEdit* edit_;
  QPushButton* ok_;
  QString name_;
};

// Name of a new project (project mode) or area: 31 characters, not empty.
class CDlgGroupAdd : public NameDialogBase {
  Q_OBJECT

 public:
  enum { kTemplate = 209, kNameEdit = 637 };
  explicit CDlgGroupAdd(bool project_mode, QWidget* parent = nullptr);
  bool ProjectMode() const { return project_mode_; }

 protected:
  bool Accepts(const QString& name) override;

 private:
  bool project_mode_;
};

// New name of a project or area, starting with its current name. The
// entry itself is not changed.
class CDlgGroupMod : public NameDialogBase {
  Q_OBJECT

 public:
  enum { kTemplate = 211, kNameEdit = 638 };
  explicit CDlgGroupMod(const palomer::_GroupInfo& area, QWidget* parent = nullptr);

 protected:
  bool Accepts(const QString& name) override;
};

// Name of a saved configuration file: 63 characters (an empty name is
// confirmed too). A name that could reach outside the data folder (a path
// separator, a control character, "." or "..") is refused with "File name
// error".
class CDlgFileName : public NameDialogBase {
  Q_OBJECT

 public:
  enum { kTemplate = 225, kNameEdit = 305 };
  explicit CDlgFileName(QWidget* parent = nullptr);

 protected:
  bool Accepts(const QString& name) override;
  void showEvent(QShowEvent* event) override;
};
