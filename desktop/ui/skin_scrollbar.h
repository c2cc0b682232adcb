// The skinned scroll bars of the list controls. CSkinVerticleScrollbar
// stands beside its list (16 pixels wide, as tall as the list) in place of
// the native bar: arrows at both ends, a track and a 90-pixel thumb. It
// scrolls the list by lines (arrows, repeated every 50 ms after 250 ms while
// held), by pages (clicks on the track) and by dragging the thumb.
// CSkinHorizontalScrollbar belongs to the family but is never placed.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractScrollArea;

class CSkinVerticleScrollbar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 16;
  static constexpr int kArrow = 16;
  static constexpr int kThumb = 90;
  static constexpr int kRepeatDelayMs = 250;
  static constexpr int kRepeatMs = 50;

  explicit CSkinVerticleScrollbar(QWidget* parent = nullptr);

  void SetList(QAbstractScrollArea* list);
  // Recomputes the thumb from the list's scroll position and repaints.
  void UpdateThumb();
  int ThumbTop() const { return thumbTop_; }
  // The list's scroll limit and position, in lines.
  int Limit() const;
  int Position() const;

  // The thumb's top for a scroll position (bar height h, limit not 0).
  static int ThumbTopFor(int pos, int limit, int h);
  // The scroll position a dragged thumb asks for.
  static int TargetFor(int thumbTop, int limit, int h);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Move { LineUp, LineDown, PageUp, PageDown };
  void Scroll(Move move);
  void RepeatStart();
  void RepeatTick();
  bool OnThumb(int y) const;

  QPointer<QAbstractScrollArea> list_;
  int thumbTop_ = kArrow;
  int dragOffset_ = 0;
  bool upHeld_ = false, downHeld_ = false, dragging_ = false;
  QTimer delay_;   // 250 ms before an arrow repeats
  QTimer repeat_;  // then one line every 50 ms
};

class CSkinHorizontalScrollbar : public QWidget {
  Q_OBJECT

 public:
  explicit CSkinHorizontalScrollbar(QWidget* parent = nullptr);
  void SetList(QAbstractScrollArea* list) { list_ = list; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QAbstractScrollArea> list_;
  int thumbLeft_ = 25;
};
