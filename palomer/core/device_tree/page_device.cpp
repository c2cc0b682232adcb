/*
 * Translates clicks and selection changes in the device tree into calls on a host object, and lets
 * one button switch the host's automatic sequence. The constructor connects the signals, and
 * OnInitDialog later places the widgets. Each handler returns early while host_ is null, so
 * SetHost has to come before the page has any effect on the host.
 */
#include "core/device_tree/page_device.h"

#include <QPushButton>

#include "core/device_tree/device_tree_ctrl.h"
#include "core/side_panel/side_page_background.h"
#include "ui/resource_images.h"

CPageDevice::CPageDevice(double scale_x, double scale_y, QWidget* parent)
    : QWidget(parent), tree_(new CDoubleClkTreeCtrl(this)), sequence_button_(new QPushButton(this)),
      scale_x_(scale_x), scale_y_(scale_y) {
  setObjectName(QStringLiteral("CPageDevice"));
  sequence_button_->setObjectName(QStringLiteral("seq"));
  sequence_button_->setText(QStringLiteral("seq"));
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { OnDoubleClickTree(item); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  // Clicking the item that is already selected changes no selection and sends no
  // itemSelectionChanged. This second connection lets such a click reach the host again.
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { OnSelectionChanged(); });
  connect(sequence_button_, &QPushButton::clicked, this, [this] { OnSequenceToggle(); });
}

void CPageDevice::OnInitDialog(const QSize& screen) {
  const QImage picture = palomer::ui::LoadBitmapResource(148);
  background_.SetPicture(picture);
  // With a screen 1080 high the tree is 823 high and ends at y 830; the button follows at y 850.
  tree_->setGeometry(7, 7, 158, screen.height() - 257);
  sequence_button_->setGeometry(7, screen.height() - 230, 80, 20);
  sequence_button_->setText(QStringLiteral("SEQ"));
}

void CPageDevice::OnDoubleClickTree(QTreeWidgetItem* item) {
  if (!item || !host_) return;
  // A double-click on a project or area item only opens or closes it.
  switch (palomer::DeviceTreeBase::ItemKind(item)) {
    case palomer::kItemDevice:
      // PreviewTreeItem receives only the kind, so the tree must know the item before the host is
      // called.
      tree_->SetCurrentActionItem(item);
      host_->PreviewTreeItem(palomer::kItemDevice);
      break;
    case palomer::kItemChannel:
      tree_->SetCurrentActionItem(item);
      host_->PreviewTreeItem(palomer::kItemChannel);
      break;
    default: break;
  }
}

void CPageDevice::OnSelectionChanged() {
  if (!host_) return;
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  if (selected.isEmpty()) return;
  if (const palomer::_ChnlInfo* channel = palomer::DeviceTreeBase::ChannelOf(selected.front()))
    host_->SelectWindowOfChannel(channel->id);
}

void CPageDevice::OnSequenceToggle() {
  if (!host_) return;
  if (host_->AutoSequenceFlag()) {
    host_->SetAutoSequenceFlag(false);
    sequence_button_->setText(host_->LangText("IDS_SEQUENCE_START"));
  } else {
    host_->SetAutoSequenceFlag(true);
    // The flag goes on first, so that the queued start finds it set unless another click has
    // cleared it meanwhile.
    host_->PostAutoSequence();
    sequence_button_->setText(host_->LangText("IDS_SEQUENCE_CLOSE"));
  }
}

void CPageDevice::paintEvent(QPaintEvent*) { background_.Paint(this); }
