// CTooltipEx: a balloon tip that its owner places and shows itself (the
// electronic map names the channel mark under the pointer with it). The
// balloon's stem points at the tracking position. A shown balloon hides
// itself 4 seconds after the Show that brought it up; Shows while it is up
// do not extend that time.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class CTooltipEx : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxText = 259;
  static constexpr int kAutoPopMs = 4000;
  static constexpr int kInitialMs = 800;

  CTooltipEx();
  ~CTooltipEx() override;

  // Makes the balloon for `owner` with its stem at (x, y), screen
  // coordinates. Any earlier balloon is released first. Returns the balloon
  // window.
  QWidget* Create(QWidget* owner, int x, int y);
  void SetTitle(const QString& text);
  void SetText(const QString& text);
  void SetPosition(int x, int y);
  // Shows the balloon; 1, or 0 before Create.
  int Show();

  QString Title() const { return title_; }
  QString Text() const { return text_; }
  QWidget* Window() const;
  bool IsShown() const;
  // Milliseconds until the balloon hides itself; -1 when no hide is due.
  int HideRemainingMs() const;
  QPoint TrackingPosition() const { return tracking_; }

 private:
  void Stop();
  void Hide();

  QString title_, text_;
  QPoint tracking_;
  QPointer<QWidget> owner_;
  std::unique_ptr<QWidget> balloon_;
  QTimer autoHide_;
  bool running_ = false;
  QMetaObject::Connection ownerGone_;
};
