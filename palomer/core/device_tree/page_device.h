// CPageDevice: the first page of the main window's side panel. It holds the
// device tree and the "SEQ" button that switches the live view's automatic
// sequence on and off. A double-click on a device item shows all channels
// of the device, one on a channel item shows the channel, each from the
// selected live-view window on (the main window does it); selecting a
// channel item highlights the window that shows it.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QWidget>
#include <cstdint>

#include "core/side_panel/side_page_background.h"

class CDoubleClkTreeCtrl;
class QPushButton;
class QTreeWidgetItem;

namespace palomer {

// What the device page asks of its host (the live preview); tests answer it
// themselves.
class DevicePageHost {
 public:
  virtual ~DevicePageHost() = default;
  virtual int PreviewTreeItem(int kind) = 0;
  virtual void SelectWindowOfChannel(int channel_id) = 0;
  virtual bool AutoSequenceFlag() const = 0;
  virtual void SetAutoSequenceFlag(bool on) = 0;
  // Posts the start of the automatic sequence (queued).
  virtual void PostAutoSequence() = 0;
  virtual QString LangText(const char* key) const = 0;
  // A device (2) or channel (4) of the tree dropped at a screen point
  // (packed x high, y low), once the drag has ended.
  virtual int OnDropTreeItem(std::uint32_t packed_point, int kind) {
    (void)packed_point;
    (void)kind;
    return -1;
  }
  // The tree's context menu asked for at a screen point.
  virtual void OnContextMenu(const QPoint& screen) { (void)screen; }
};

}  // namespace palomer

class CPageDevice : public QWidget {
  Q_OBJECT

 public:
  enum Id { kTreeId = 631, kSequenceButton = 230 };

  CPageDevice(double scale_x, double scale_y, QWidget* parent);

  // Places the tree and the button for a screen of `screen` size.
  void OnInitDialog(const QSize& screen);
  CDoubleClkTreeCtrl* Tree() const { return tree_; }
  QPushButton* SequenceButton() const { return sequence_button_; }

  // What the page asks of its host (not owned).
  void SetHost(palomer::DevicePageHost* host) { host_ = host; }

  // Handlers (public for the main window and tests).
  void OnDoubleClickTree(QTreeWidgetItem* item);
  void OnSelectionChanged();
  void OnSequenceToggle();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CDoubleClkTreeCtrl* tree_;
  QPushButton* sequence_button_;
  palomer::DevicePageHost* host_ = nullptr;
  palomer::SidePageBackgroundCache background_;  // bitmap 148
  double scale_x_, scale_y_;
};
