// The video pane under the player's video area and the layout that places
// it. The engine draws into the video area above it, which lets the mouse
// through; the pane turns presses into selection, a double-click into full
// screen (through its host) and hands the right button on as the host's
// context menu. The player uses the single-pane layout only.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <mutex>

class CPaneLayout;

// Posted by a pane to its host.
inline constexpr int kWmPaneSelChange = 0x295F;
inline constexpr int kWmPaneDblClk = 0x2960;
// The Qt event types they arrive as.
QEvent::Type PaneEventType(int message);

class CVideoPaneBase : public QWidget {
 public:
  CVideoPaneBase(int index, QWidget* host, CPaneLayout* layout);
  ~CVideoPaneBase() override = default;

  int MoveTo(int left, int top, int right, int bottom);
  QRect GetRect() const { return rect_; }

  virtual void OnPaneLButtonDown(int index, Qt::KeyboardModifiers keys, QPoint at) = 0;
  virtual void OnPaneLButtonUp(int index, Qt::KeyboardModifiers keys, QPoint at) = 0;
  virtual void OnPaneMouseMove(int index, Qt::KeyboardModifiers keys, QPoint at) = 0;
  virtual void OnPaneRButtonDown(int index, Qt::KeyboardModifiers keys, QPoint at) = 0;
  virtual void OnPaneLButtonDblClk(int index, Qt::KeyboardModifiers keys, QPoint at) = 0;
  virtual void OnPanePaint(int index) = 0;
  // True when the event is used up here.
  virtual bool PreTranslateMessage(QEvent* event);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  QWidget* host_;
  int index_;
  CPaneLayout* layout_;
  QRect rect_;  // left, top, right, bottom as last moved to
};

class CVideoPane : public CVideoPaneBase {
 public:
  using CVideoPaneBase::CVideoPaneBase;
  void OnPaneLButtonDown(int index, Qt::KeyboardModifiers keys, QPoint at) override;
  void OnPaneLButtonUp(int, Qt::KeyboardModifiers, QPoint) override {}
  void OnPaneMouseMove(int, Qt::KeyboardModifiers, QPoint) override {}
  void OnPaneRButtonDown(int index, Qt::KeyboardModifiers keys, QPoint at) override;
  void OnPaneLButtonDblClk(int index, Qt::KeyboardModifiers keys, QPoint at) override;
  void OnPanePaint(int index) override;
  // Escape is used up here.
  bool PreTranslateMessage(QEvent* event) override;

 private:
  void SelectHere();
};

class CPaneLayout {
 public:
  static constexpr int kSinglePane = 0;
  static constexpr int kNoLayout = 4;

  CPaneLayout() = default;
  virtual ~CPaneLayout();
  CPaneLayout(const CPaneLayout&) = delete;
  CPaneLayout& operator=(const CPaneLayout&) = delete;

  // Lays the panes of `kind` out inside `host`; 0, or -1 for another kind,
  // no host or a failed layout.
  int SetLayout(int kind, QWidget* host, QRect unused = {}, int unusedWord = 0);
  int GetPaneWnd(int index, QWidget** pane) const;
  int GetSelected(int* index) const;
  int Select(int index);
  // Hands the event to the selected pane; true when it used it up.
  bool PreTranslate(QEvent* event);

 private:
  int kind_ = kNoLayout;
  QPointer<CVideoPane> pane_;  // a child of the host; deleted with the layout or the host
  int pane_count_ = 0;
  int selected_ = 0;
  QWidget* host_ = nullptr;
  std::mutex lock_;
};
