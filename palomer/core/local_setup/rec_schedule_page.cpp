/*
 * Edits the weekly recording hours of one device's channels on working copies and puts them into
 * the channel entries on saving. Selecting a channel in the tree loads the weeks of all channels
 * beside it; the grid shows the current one, and the copy buttons work on the copies. The arrays
 * of weeks, entries and tree items share one index, with `count_` entries filled and `current_` at
 * -1 while no channel is shown. While the host records by schedule, the editing controls are
 * disabled, and every button state is worked out from the host's answer, not from a flag kept
 * here.
 */
#include "core/local_setup/rec_schedule_page.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_tree_base.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/local_setup/local_setup_host.h"
#include "core/users/operator_context.h"
#include "test_probe/test_probe.h"
#include "ui/grid_ctrl.h"
#include "ui/label.h"
#include "ui/led_button.h"
#include "ui/message_box.h"
#include "ui/pub_skin.h"
#include "ui/week_schedule_grid.h"

namespace palomer {
namespace {
const QString kCaption = QStringLiteral("Palomer");
}  // namespace

const QColor CDlgLocalSetup_Rec::kRecordColour(12, 129, 3);
const QColor CDlgLocalSetup_Rec::kIdleColour(255, 255, 255);

CDlgLocalSetup_Rec::CDlgLocalSetup_Rec(OperatorContext& op, DeviceDirectory& directory, LocalSetupHost& host,
                                       QWidget* parent)
    : SetupPageBase(op, parent), directory_(directory), host_(host) {
  tree_ = new CIndexTreeCtrl_BB(this);
  Number(tree_, kTree);
  tree_->setGeometry(10, 10, 200, 490);

  channel_name_ = AddLabel(kChannelName, QString(), QRect(220, 10, 300, 22));
  grid_ = new CGridCtrl(this);
  Number(grid_, kGrid);
  // Any byte other than 0 records.
  schedule_ = new ui::WeekScheduleGrid(grid_, {{0, kIdleColour}, {1, kRecordColour}});
  schedule_->SetOtherColour(kRecordColour);
  const auto text = [this](const char* key) { return Text(key); };
  schedule_->SetUpGrid(text, 12);
  grid_->SetHeaderDragSelects(false);
  // Row 0 and column 0 are the headers, so days run from 1 to 7 and hours from 1 to 24.
  for (int d = 1; d <= 7; ++d)
    for (int h = 1; h <= 24; ++h) grid_->SetItemBkColour(d, h, kIdleColour);
  // Eight rows of 26 pixels, the header and seven days, plus 4 make 212; the controls below then
  // start at 40 + 212 + 16 = 268.
  constexpr int kGridHeight = 8 * 26 + 4;
  grid_->setGeometry(220, 40, 560, kGridHeight);

  const int y0 = 40 + kGridHeight + 16;
  AddKeyLabel(kRecTypeLabel, "IDS_STATRECTYPE", QRect(220, y0, 130, 24));
  auto radio = [this](int id, const char* key, QColor background, const QRect& at) {
    auto* b = new CLedButton(false, 0, true, this);
    b->SetDlgCtrlID(id);
    Number(b, id);
    b->SetLedBitmap(283, 21);
    b->SetCaptionFont(90, Text("IDS_FONTMSSHELLDLG"));
    b->SetBkColor(background);
    b->setText(Text(key));
    // At least as wide as its caption asks.
    b->setGeometry(at.x(), at.y(), std::max(at.width(), b->WidthForCaption()), at.height());
    return b;
  };
  // Created first, because its final width, which may grow with the caption, sets the place of the
  // next button. QRect's right edge is x + width - 1, so 11 more leaves a gap of 10 pixels: 360
  // wide 120 ends at 479, and the other starts at 490.
  radio_record_ = radio(kRadioRecord, "IDS_STRRADIONORMAL", kRecordColour, QRect(360, y0, 120, 24));
  radio_none_ = radio(kRadioNone, "IDS_STRRADIONO", ui::kLabelBackground,
                      QRect(radio_record_->geometry().right() + 11, y0, 120, 24));
  // The values tied to the two buttons are the bytes stored per hour, and they match the colours
  // given to the schedule grid above.
  schedule_->AddPaintButton(radio_record_, 1);
  schedule_->AddPaintButton(radio_none_, 0);

  const int y1 = y0 + 36, y2 = y1 + 34;
  AddKeyLabel(kDayCopyLabel, "IDS_STRCOPY", QRect(220, y1, 90, 24));
  source_day_ = new QComboBox(this);
  Number(source_day_, kSourceDay);
  target_day_ = new QComboBox(this);
  Number(target_day_, kTargetDay);
  ui::WeekScheduleGrid::FillDayLists(source_day_, target_day_, text);
  AddKeyLabel(kChannelCopyLabel, "IDS_STRCOPY", QRect(220, y2, 90, 24));
  target_channel_ = new QComboBox(this);
  Number(target_channel_, kTargetChannel);
  target_channel_->addItem(Text("IDS_STRALLCHANNEL"));
  // The lists as wide as their longest item asks, at least 110 pixels.
  constexpr int kListWidth = 110;
  // Measured after the day lists are filled, since the size hint depends on their items.
  const int source_w = std::max(kListWidth, source_day_->sizeHint().width());
  const int target_w =
      std::max({kListWidth, target_day_->sizeHint().width(), target_channel_->sizeHint().width()});
  // The columns follow from the list widths: with both at 110 the arrow stands at 436, the target
  // list at 476 and the copy button at 600. Both copy rows use the same columns.
  const int arrow_x = 320 + source_w + 6, target_x = arrow_x + 40, copy_x = target_x + target_w + 14;
  source_day_->setGeometry(320, y1, source_w, 24);
  AddLabel(kDayArrow, QStringLiteral("-->"), QRect(arrow_x, y1, 34, 24));
  target_day_->setGeometry(target_x, y1, target_w, 24);
  copy_day_ = AddButton(kCopyDay, "IDS_STRCOPY", QRect(copy_x, y1, 90, 24));
  AddLabel(kChannelArrow, QStringLiteral("-->"), QRect(arrow_x, y2, 34, 24));
  target_channel_->setGeometry(target_x, y2, target_w, 24);
  copy_channel_ = AddButton(kCopyChannel, "IDS_STRCOPY", QRect(copy_x, y2, 90, 24));

  const int y3 = y2 + 50;
  save_ = AddButton(kSave, "IDS_OK", QRect(380, y3, 100, 28));
  start_ = AddButton(kStart, "IDS_STARTSCHEDULE", QRect(490, y3, 100, 28));
  stop_ = AddButton(kStop, "IDS_STOPSCHEDULE", QRect(600, y3, 100, 28));
  connect(copy_day_, &QPushButton::clicked, this, &CDlgLocalSetup_Rec::OnCopyDay);
  connect(copy_channel_, &QPushButton::clicked, this, &CDlgLocalSetup_Rec::OnCopyChannel);
  connect(save_, &QPushButton::clicked, this, &CDlgLocalSetup_Rec::OnSave);
  connect(start_, &QPushButton::clicked, this, &CDlgLocalSetup_Rec::OnStart);
  connect(stop_, &QPushButton::clicked, this, &CDlgLocalSetup_Rec::OnStop);
  connect(source_day_, &QComboBox::currentIndexChanged, this, [this] { UpdateCopyButtons(); });
  connect(target_day_, &QComboBox::currentIndexChanged, this, [this] { UpdateCopyButtons(); });
  connect(target_channel_, &QComboBox::currentIndexChanged, this, [this] { UpdateCopyButtons(); });

  DeviceLists& lists = directory_.Lists();
  tree_->SetScheduleView(true);
  // The tree is handed the addresses of the directory's lists, and it must have them before it is
  // filled.
  tree_->SetLists(&lists.areas, &lists.devices, &lists.channels);
  tree_->FillTree(0);
  tree_->UpdateItemStates();
  // Connected after the tree is filled, so that building it does not run the selection handler on
  // a page that is still being set up.
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CDlgLocalSetup_Rec::OnTreeSelChanged);

  UpdateStartStop();
  UpdateControlStates();
  EnableChannelButtons(false);
}

// A request to enable is overruled while schedule recording runs. When it is granted,
// UpdateCopyButtons has the last word and may switch a copy button off again because source and
// target are the same.
void CDlgLocalSetup_Rec::EnableChannelButtons(bool on) {
  const bool allowed = on && !host_.IsScheduleRecording();
  copy_day_->setEnabled(allowed);
  copy_channel_->setEnabled(allowed);
  save_->setEnabled(allowed);
  if (allowed) UpdateCopyButtons();
}

void CDlgLocalSetup_Rec::UpdateCopyButtons() {
  // Leaves the buttons as they are, so that changing a list cannot enable them without a channel
  // or during recording.
  if (current_ < 0 || host_.IsScheduleRecording()) return;
  // The target lists are one entry ahead of what they are compared with, so source entry 2 and
  // target entry 3 are the same day. Copying a day or a channel onto itself is switched off this
  // way.
  copy_day_->setEnabled(target_day_->currentIndex() != source_day_->currentIndex() + 1);
  copy_channel_->setEnabled(target_channel_->currentIndex() != current_ + 1);
}

void CDlgLocalSetup_Rec::UpdateStartStop() {
  const bool running = host_.IsScheduleRecording();
  start_->setEnabled(!running);
  stop_->setEnabled(running);
}

// Enables or disables everything first and narrows it afterwards: with recording stopped but no
// channel current, the second step turns the copy and save buttons off again. The order must stay,
// or the loop would undo the narrowing.
void CDlgLocalSetup_Rec::UpdateControlStates() {
  const bool on = !host_.IsScheduleRecording();
  for (QWidget* w : std::initializer_list<QWidget*>{radio_record_, radio_none_, grid_, source_day_, target_day_,
                                                    target_channel_, copy_day_, copy_channel_, save_})
    w->setEnabled(on);
  if (on) EnableChannelButtons(current_ >= 0);
}

void CDlgLocalSetup_Rec::OnTreeSelChanged() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  // Only a channel with a device above it can be edited, because the weeks are loaded through the
  // parent item.
  if (DeviceTreeBase::ItemKind(item) == kItemChannel && item->parent()) {
    LoadDeviceChannels(item);
    EnableChannelButtons(true);
  } else {
    channel_name_->SetText(QString());
    current_ = -1;
    schedule_->Show(nullptr);
    EnableChannelButtons(false);
  }
}

// Fills the three parallel arrays anew from the device's tree items and finds the position of the
// selected channel among them. The working weeks start from the entries as stored, so each
// selection replaces what the arrays held before.
void CDlgLocalSetup_Rec::LoadDeviceChannels(QTreeWidgetItem* channel_item) {
  QTreeWidgetItem* device_item = channel_item->parent();
  count_ = 0;
  current_ = -1;
  records_.fill(nullptr);
  items_.fill(nullptr);
  for (int i = 0; i < device_item->childCount() && count_ < kMaxChannels; ++i) {
    QTreeWidgetItem* child = device_item->child(i);
    _ChnlInfo* record = DeviceTreeBase::ChannelOf(child);
    // Items without an entry take no position: if the second of three children has none, the first
    // and third get positions 0 and 1. The position is therefore not always the row in the tree.
    if (!record) continue;
    records_[count_] = record;
    items_[count_] = child;
    // A copy, so the entry keeps its stored week until OnSave.
    std::memcpy(working_[count_].data(), record->schedule, kWeekBytes);
    if (child == channel_item) current_ = count_;
    ++count_;
  }
  // The selected item had no entry or lay beyond the first 16, so there is no week to show.
  if (current_ < 0) {
    schedule_->Show(nullptr);
    return;
  }
  channel_name_->SetText(DeviceText(records_[current_]->name));
  ShowSchedule();
  // Clearing and refilling change the current index, which would run UpdateCopyButtons on a
  // half-built list. OnTreeSelChanged sets the buttons once this method has returned.
  target_channel_->blockSignals(true);
  target_channel_->clear();
  target_channel_->addItem(Text("IDS_STRALLCHANNEL"));
  // "CH1" is entry 1 and stands for position 0, as entry 0 means all channels; OnCopyChannel and
  // UpdateCopyButtons rely on this offset.
  for (int i = 1; i <= count_; ++i) target_channel_->addItem(QStringLiteral("CH%1").arg(i));
  target_channel_->setCurrentIndex(0);
  target_channel_->blockSignals(false);
}

void CDlgLocalSetup_Rec::ShowSchedule() {
  // The grid works on the array itself: nothing on this page copies its cells back, and OnSave
  // reads the hours from `working_`.
  if (current_ >= 0) schedule_->Show(working_[current_].data());
}

int CDlgLocalSetup_Rec::PaintMode() const { return schedule_->PaintValue(); }

void CDlgLocalSetup_Rec::OnCopyDay() {
  if (current_ >= 0) schedule_->CopyDay(source_day_->currentIndex(), target_day_->currentIndex());
}

void CDlgLocalSetup_Rec::OnCopyChannel() {
  if (current_ < 0) return;
  const int u = target_channel_->currentIndex();
  // Entry 0 is every other channel, entry u is position u - 1. With four channels and position 2
  // current, entry 0 copies to 0, 1 and 3, and entry 2 to position 1 alone. The copies stay in the
  // working weeks until saved.
  if (u < 0 || u > count_) return;
  for (int i = 0; i < count_; ++i)
    if (i != current_ && (u == 0 || i == u - 1)) working_[i] = working_[current_];
}

void CDlgLocalSetup_Rec::showEvent(QShowEvent* event) {
  SetupPageBase::showEvent(event);
  ReportShown(QStringLiteral("recschedule"), this, {{"tree", tree_}, {"ok", save_}});
}

// Saves every loaded channel of the device, not just the one shown, because OnCopyChannel may have
// changed the others. The entries in memory change at once; the host is then asked to write
// list.dat.
void CDlgLocalSetup_Rec::OnSave() {
  for (int i = 0; i < count_; ++i) {
    _ChnlInfo* record = records_[i];
    std::memcpy(record->schedule, working_[i].data(), kWeekBytes);
    // The flag and the tree image follow from the week: one hour set among the 168 is enough for
    // 1, an empty week gives 0.
    const bool any = std::any_of(working_[i].begin(), working_[i].end(), [](std::uint8_t b) { return b != 0; });
    record->schedule_flag = any ? 1 : 0;
    tree_->SetItemImage(items_[i], any ? kImageChannelLive : kImageChannelIdle);
  }
  // A list.dat that cannot be written has been told where it is saved,
  // with the file and why: one failure gives one message.
  // The success is told once list.dat is written, while the page is open.
  host_.SaveDeviceList([page = QPointer<CDlgLocalSetup_Rec>(this)](bool saved) {
    // The page pointer turns null when the page is destroyed before the write ends, and then no
    // message is shown.
    if (saved && page) ui::MessageBox(page, page->Text("IDS_MSGSAVESUCCESS"), kCaption);
  });
}

void CDlgLocalSetup_Rec::OnStart() {
  // A result of 0 means there was nothing to start and is told to the operator. The controls are
  // refreshed in either case and take their state from the host.
  if (host_.StartScheduleRecord() == 0) ui::MessageBox(this, Text("IDS_NOLOCALRECORDSCHEDULE"), kCaption);
  UpdateStartStop();
  UpdateControlStates();
}

void CDlgLocalSetup_Rec::OnStop() {
  host_.StopScheduleRecord();
  UpdateStartStop();
  UpdateControlStates();
}

}  // namespace palomer
