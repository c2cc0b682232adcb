// CDlgCapture: the snapshot preview. A small modal window, 352 x 288 pixels
// outside, whose caption is the path of the BMP file just written and whose
// client area shows the picture stretched over it. A file that cannot be
// read leaves the client area empty.
#pragma once

#include <QDialog>
#include <QString>

class CDlgCapture : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTemplate = 239;
  static constexpr int kOuterWidth = 352;
  static constexpr int kOuterHeight = 288;

  // `owner` is the window it is centred on (the main window).
  explicit CDlgCapture(QWidget* owner = nullptr);
  void SetPath(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString path_;
};
