// The small dialogs of the map editor: adding a scene or child scene
// (AddScene2MapDlg), changing a scene (DlgEmapModifyScene) and changing a
// channel mark (DlgEmapModifyChnl). Names take at most 31 characters (31
// bytes), remarks 63. A picture is taken only when it is a whole BMP that
// decodes; the dialog reads it when the operator confirms and stays open
// ("IDS_BMPFILE") when it cannot be taken.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace palomer {

// The texts of the operator's language.
using TextOf = std::function<QString(const char* key)>;

// What the scene dialogs share: name, remark, picture path and browse button.
class SceneFieldsDialog : public QDialog {
  Q_OBJECT

 public:
  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* RemarkEdit() const { return remark_; }
  QLineEdit* PathEdit() const { return path_; }
  QString Name() const;
  QString Remark() const;
  // The picture file's bytes when one was taken on confirming.
  const QByteArray& Picture() const { return picture_; }
  bool HasNewPicture() const { return !picture_.isEmpty(); }
  // The confirmation (OK).
  virtual void OnOK() = 0;

 protected:
  SceneFieldsDialog(const TextOf& text, int browse_id, QWidget* parent);
  QString Text(const char* key) const { return text_(key); }
  void Message(const char* key);
  // Reads the picture at the path: false (with "IDS_BMPFILE") when it cannot be taken.
  bool TakePicture();
  virtual void OnBrowse();

 private:
  TextOf text_;
  QLineEdit* name_;
  QLineEdit* remark_;
  QLineEdit* path_;
  QPushButton* browse_;
  QByteArray picture_;
};

class AddScene2MapDlg : public SceneFieldsDialog {
  Q_OBJECT

 public:
  // kind 1 top scene, 0 child scene.
  AddScene2MapDlg(int kind, const TextOf& text, QWidget* parent = nullptr);
  void OnOK() override;

 private:
  int kind_;
};

class DlgEmapModifyScene : public SceneFieldsDialog {
  Q_OBJECT

 public:
  DlgEmapModifyScene(const QString& name, const QString& remark, const TextOf& text, QWidget* parent = nullptr);
  void OnOK() override;

 protected:
  void OnBrowse() override;
};

class DlgEmapModifyChnl : public QDialog {
  Q_OBJECT

 public:
  DlgEmapModifyChnl(const QString& name, const QString& remark, const TextOf& text, QWidget* parent = nullptr);
  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* RemarkEdit() const { return remark_; }
  QString Name() const;
  QString Remark() const;
  void OnOK();

 private:
  TextOf text_;
  QLineEdit* name_;
  QLineEdit* remark_;
};

}  // namespace palomer
