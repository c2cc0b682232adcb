// The video area of the remote playback window: four playback panes
// (CDlgVideo) in a 2 x 2 grid or one alone. Each pane owns the surface the
// media library's file player shows one recording on, through a video sink
// of its own. A click makes a pane current, a double click toggles between
// the grid and that pane alone, and in electronic-zoom mode a drag over a
// pane marks a rectangle (drawn in red over the picture) that the play
// control then shows enlarged in the zoom window. A pane can show a short
// notice along the bottom of its picture (a sound that could not be opened).
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "xj_viruzudo.h"

class CVideoStatic;
class QLabel;

namespace palomer {
class VideoSurfaceSink;
}

namespace palomer::playback {

// The process-wide electronic-zoom flag: on from the zoom button until the
// zoom window closes.
bool EZoomMode();
void SetEZoomMode(bool on);

}  // namespace palomer::playback

class CDlgVideo : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kVideoId = 1416;

  CDlgVideo(int index, QWidget* parent);
  ~CDlgVideo() override;

  CVideoStatic* Surface() const { return surface_; }
  // The window handle the media library draws this pane into.
  QZ_MEDIA_WINDOW VideoWindow() const;
  palomer::VideoSurfaceSink* Sink() const { return sink_.get(); }
  // Forgets the shown picture (the pane was stopped).
  void ResetPicture();
  // The notice over the bottom of the picture; empty hides it.
  void SetNotice(const QString& text);
  QString Notice() const;

  void SetHighlight(bool on);
  bool Highlighted() const { return highlighted_; }
  bool Selecting() const { return selecting_; }
  // The last drag, in the pane's coordinates.
  QPoint SelectionStart() const { return start_; }
  QPoint SelectionEnd() const { return end_; }

 signals:
  void clicked(int index);
  void doubleClicked(int index);
  // A zoom rectangle was drawn (both sides longer than 0, zoom mode on).
  void zoomRect(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class SelectionOverlay;
  void OnPress(const QPoint& at);
  void OnMove(const QPoint& at);
  void OnRelease(const QPoint& at);
  void PlaceNotice();

  int index_;
  bool highlighted_ = false;
  bool selecting_ = false;
  QPoint start_, end_;
  CVideoStatic* surface_;
  SelectionOverlay* overlay_;
  QLabel* notice_;
  std::unique_ptr<palomer::VideoSurfaceSink> sink_;
};

class CDlgPlaybackOutput : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPanes = 4;

  explicit CDlgPlaybackOutput(QWidget* parent = nullptr);

  CDlgVideo* Pane(int index) const;
  int CurrentPane() const { return current_; }
  bool SingleView() const { return single_; }
  void Layout();

 signals:
  // The pane the play controls act on changed (also by a double click).
  void paneSelected(int index);
  void zoomRect(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnPaneClick(int index);
  void OnPaneDoubleClick(int index);

  std::array<CDlgVideo*, kPanes> panes_{};
  int layout_count_ = kPanes;
  int current_ = 0;
  bool single_ = false;
};
