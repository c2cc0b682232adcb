// One place of the video grid while no live-view window fills it: a black
// video surface in a thin frame, titled "<video text><number>".
#pragma once

#include <QWidget>

class CVideoStatic;

class VideoGridCell : public QWidget {
  Q_OBJECT

 public:
  VideoGridCell(int index, const QString& title, QWidget* parent);
  int Index() const { return index_; }
  // The channel the place shows; -1 for none.
  int ChannelId() const { return -1; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int index_;
  CVideoStatic* surface_;
};
