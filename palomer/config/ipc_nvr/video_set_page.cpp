/*
 * Keeps the stream and video records of the channels in memory and shows those of the channel
 * current_ in lists and edits. LoadParams and the refresh button fill the records through
 * Display(true), the handlers change them as the operator edits, and Save sends them. The list
 * handlers hang on activated, which Qt emits for an operator's choice and not for setCurrentIndex,
 * so showing a record never writes it back, and code that sets a list must change the record
 * itself. HasChannel guards access by current_, which is -1 when the channel list has no
 * selection.
 */
#include "config/ipc_nvr/video_set_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <string>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/ipc_nvr/channel_copy.h"
#include "ini/text_codec.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

// The position in this table is the item index in the bit rate lists, so the order here and in the
// lists must stay the same. Index 13, just past the last rate, is the custom item.
constexpr std::uint32_t kBitRates[CNvrVideoSet::kCustomItem] = {128,  256,  384,  512,  768,  1024, 1536,
                                                                2048, 3072, 4096, 5120, 6144, 8192};
// Save holds typed rates to these limits, which equal the first and last entry of kBitRates.
constexpr std::uint32_t kMinBitRate = 128, kMaxBitRate = 8192;
constexpr int kLabelX = 150, kListX = 370, kWidth = 200, kHeight = 30, kCustomX = 600;

// A typed number as the device library's callers read one: an optional
// sign and the digits up to the first other character; none gives 0.
std::uint32_t TypedNumber(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::uint32_t value = 0;
  // The sum is unsigned and wraps on overflow instead of failing. "2500k" gives 2500 and "k2500"
  // gives 0; no range is applied here, since Save does that.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + static_cast<std::uint32_t>(s[i] - '0');
  // A minus sign wraps around too: "-1" becomes 4294967295, which Save then brings down to 8192.
  return negative ? 0u - value : value;
}

}  // namespace

CNvrVideoSet::CNvrVideoSet(const PageContext& context, QWidget* parent) : StreamPage(context, parent) {
  SetSwallowKeys(true);
  resize(900, 640);
  // The empty rectangle is only a placeholder: this page is laid out in pixels, so setGeometry
  // replaces the dialog-unit place at once.
  auto label = [this](const char* key, int y) { AddLabel(key, QRect())->setGeometry(kLabelX, y, kWidth, kHeight); };
  auto list = [this](int y) {
    auto* l = new QComboBox(this);
    l->setGeometry(kListX, y, kWidth, kHeight);
    return l;
  };
  label("IDS_CHNNAME", 50);
  channel_list_ = list(50);
  label("IDS_MENU_DEVLIST_CHNL_BIG_STREAM", 85);
  label("IDS_STA_IPCAMBITRATE", 120);
  label("IDS_STA_QUALITY", 155);
  label("IDS_STA_FRAMERATE", 190);
  label("IDS_STA_QUALITYCTL", 225);
  // The first list row must match the y of the bit rate label; with steps of 35 the rows fall at
  // 120, 155, 190 and 225, beside their four labels.
  main_ = MakeStreamLists(120, 120);
  label("IDS_MENU_DEVLIST_CHNL_SMALL_STREAM", 260);
  label("IDS_STA_IPCAMBITRATE", 295);
  label("IDS_STA_QUALITY", 330);
  label("IDS_STA_FRAMERATE", 365);
  label("IDS_STA_QUALITYCTL", 400);
  sub_ = MakeStreamLists(295, 290);
  label("IDS_STA_ENCODETIME", 470);
  time_overlay_ = list(470);
  label("IDS_STA_CHNNAME", 505);
  name_overlay_ = list(505);
  for (QComboBox* l : {time_overlay_, name_overlay_}) {
    l->addItems({Text("IDS_CLOSE"), Text("IDS_OPEN")});
    l->setCurrentIndex(0);
  }
  name_ = new QLineEdit(this);
  name_->setGeometry(kCustomX, 500, 200, 25);
  // Twelve characters of up to two bytes each in GBK come to at most 24 bytes.
  name_->setMaxLength(12);

  // The buttons get no place here; resizeEvent lays them out from the page's height.
  copy_ = AddButton("IDS_STRSETCOPY", QRect());
  restore_ = AddButton("IDS_RESTORE", QRect());
  refresh_ = AddButton("IDS_STRREFLASH", QRect());
  save_ = AddButton("IDS_SAVE", QRect());
  copy_->setObjectName(QStringLiteral("copy"));
  restore_->setObjectName(QStringLiteral("restore"));
  refresh_->setObjectName(QStringLiteral("refresh"));
  save_->setObjectName(QStringLiteral("save"));
  picker_ = new CDlgCopyChannelTo(context.op, this);
  picker_->SetWorker(context.worker);

  connect(channel_list_, &QComboBox::activated, this, [this](int index) {
    current_ = index;
    // Switching channels needs no device call, as every channel's records are already in memory.
    // MatchCustomEdits must follow, because ShowStream shows the custom edit for an unlisted rate
    // but does not hide it for a listed one.
    Display(false);
    MatchCustomEdits();
  });
  // The lists are copied into the handlers as pointers, so MakeStreamLists has to run first. The
  // records are held by reference, which works because they are members of this page.
  ConnectStream(main_, main_records_);
  ConnectStream(sub_, sub_records_);
  connect(time_overlay_, &QComboBox::activated, this, [this](int index) {
    if (HasChannel())
      video_[static_cast<std::size_t>(current_)].time_overlay = static_cast<std::uint8_t>(index);
  });
  connect(name_overlay_, &QComboBox::activated, this, [this](int index) {
    if (HasChannel())
      video_[static_cast<std::size_t>(current_)].name_overlay = static_cast<std::uint8_t>(index);
  });
  connect(name_, &QLineEdit::editingFinished, this, [this] { OnNameEdited(); });
  connect(copy_, &QPushButton::clicked, this, [this] { CopyToChannels(); });
  connect(restore_, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
  connect(refresh_, &QPushButton::clicked, this, [this] {
    if (!HasSession()) return;
    Display(true);
    MatchCustomEdits();
  });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
}

CNvrVideoSet::~CNvrVideoSet() = default;

CNvrVideoSet::StreamLists CNvrVideoSet::MakeStreamLists(int y, int custom_y) {
  StreamLists s;
  // The array order sets the rows from top to bottom and has to follow the order of the labels
  // made in the constructor.
  QComboBox** lists[] = {&s.bit_rate, &s.quality, &s.frame_rate, &s.quality_control};
  for (int i = 0; i < 4; ++i) {
    *lists[i] = new QComboBox(this);
    (*lists[i])->setGeometry(kListX, y + 35 * i, kWidth, kHeight);
  }
  for (std::uint32_t rate : kBitRates) s.bit_rate->addItem(QString::number(rate));
  s.bit_rate->addItem(Text("IDS_STRCUSTOM"));
  for (const char* key : {"IDS_VERYHIGH", "IDS_HIGH", "IDS_GOOD", "IDS_NORMAL", "IDS_LOW"})
    s.quality->addItem(Text(key));
  for (int f = 1; f <= 30; ++f) s.frame_rate->addItem(QString::number(f));
  s.quality_control->addItems({Text("IDS_SPEEDPRIORITY"), Text("IDS_DEFINITION")});
  // Starting selection until a record is shown: item 11 is 6144 and item 29 is 30 frames.
  s.bit_rate->setCurrentIndex(11);
  s.quality->setCurrentIndex(2);
  s.frame_rate->setCurrentIndex(29);
  s.quality_control->setCurrentIndex(0);
  // Quality and quality control are for display: they have no handlers, and EnableChannelControls
  // leaves them out so that they stay disabled.
  s.quality->setEnabled(false);
  s.quality_control->setEnabled(false);
  s.custom = new QLineEdit(this);
  s.custom->setGeometry(kCustomX, custom_y, 80, 25);
  s.custom->hide();
  return s;
}

void CNvrVideoSet::ConnectStream(const StreamLists& lists, StreamRecords& records) {
  connect(lists.bit_rate, &QComboBox::activated, this, [this, lists, &records](int index) {
    if (!HasChannel() || index < 0) return;
    StreamRecord& r = records[static_cast<std::size_t>(current_)];
    if (index < kCustomItem) {
      r.bit_rate = kBitRates[index];
      lists.custom->hide();
      return;
    }
    // Choosing the custom item leaves the record as it is and offers its present rate as the
    // starting text, for example 3072. The record changes once editing of that text is finished.
    lists.custom->setText(QString::number(r.bit_rate));
    lists.custom->show();
  });
  connect(lists.custom, &QLineEdit::editingFinished, this, [this, lists, &records] {
    if (HasChannel())
      records[static_cast<std::size_t>(current_)].bit_rate = TypedNumber(lists.custom->text());
  });
  connect(lists.frame_rate, &QComboBox::activated, this, [this, &records](int index) {
    // Items start at 1 frame, so index 24 stands for 25; ShowStream subtracts the 1 again.
    if (HasChannel() && index >= 0)
      records[static_cast<std::size_t>(current_)].frame_rate = static_cast<std::uint32_t>(index + 1);
  });
}

void CNvrVideoSet::resizeEvent(QResizeEvent* event) {
  StreamPage::resizeEvent(event);
  // The row of buttons keeps its distance of 80 from the bottom edge, at x 220, 370, 520 and 670.
  const int y = height() - 80;
  int x = 220;
  for (QPushButton* b : {copy_, restore_, refresh_, save_}) {
    b->setGeometry(x, y, 120, 30);
    x += 150;
  }
}

int CNvrVideoSet::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  count_ = ChannelCount();
  // The list is filled before current_ is taken from it, and both come before Display, which needs
  // current_ to choose the records to show.
  FillChannelList(channel_list_);
  current_ = channel_list_->currentIndex();
  return Display(true);
}

void CNvrVideoSet::ResetRecords() {
  for (auto* records : {&main_records_, &sub_records_})
    for (StreamRecord& r : *records) r = {};
  for (VideoRecord& r : video_) r = {};
  // Zeroed records must not count as read from the device, so the read mark goes along with them.
  // Display(false) then shows the zeros: a bit rate of 0 is in no list and appears as custom text.
  ClearRead();
  current_ = 0;
  Display(false);
}

// Reads and shows one group at a time, so when a later read fails the groups before it are already
// replaced and the main stream may already be on screen. The read mark is set only after all three
// groups have arrived.
int CNvrVideoSet::Display(bool reading) {
  count_ = ChannelCount();
  EnableChannelControls();
  if (reading) {
    if (ReadStreams(main_records_, StreamRecord::kMain, count_) != 0) return -1;
  }
  if (HasChannel()) ShowStream(main_, main_records_[static_cast<std::size_t>(current_)]);
  if (reading) {
    if (ReadStreams(sub_records_, StreamRecord::kSub, count_) != 0) return -1;
  }
  if (HasChannel()) ShowStream(sub_, sub_records_[static_cast<std::size_t>(current_)]);
  if (reading) {
    if (GetEachChannel(video_, count_) != 0) return -1;
    MarkRead();
  }
  ShowVideo();
  return 0;
}

void CNvrVideoSet::ShowStream(const StreamLists& lists, const StreamRecord& record) {
  const std::uint32_t rate = record.bit_rate;
  // Custom is assumed until a table entry matches: 3072 selects item 8, while 3000 stays at item
  // 13 and is shown as text.
  int item = kCustomItem;
  for (int i = 0; i < kCustomItem; ++i)
    if (kBitRates[i] == rate) item = i;
  lists.bit_rate->setCurrentIndex(item);
  if (item == kCustomItem) {
    lists.custom->setText(QString::number(rate));
    lists.custom->show();
  }
  const std::uint32_t quality = record.quality;
  // Quality counts from 1 and the items from 0: 1 selects item 0, 4 selects item 3, and 5 or more
  // the last item. A 0 leaves the selection alone.
  if (quality >= 1) lists.quality->setCurrentIndex(quality <= 4 ? static_cast<int>(quality) - 1 : 4);
  lists.quality->setEnabled(false);
  const std::uint32_t frames = record.frame_rate;
  if (frames >= 1 && frames <= 30) lists.frame_rate->setCurrentIndex(static_cast<int>(frames) - 1);
  const std::uint32_t control = record.quality_control;
  if (control <= 1) lists.quality_control->setCurrentIndex(static_cast<int>(control));
}

void CNvrVideoSet::ShowVideo() {
  if (!HasChannel()) return;
  const VideoRecord& v = video_[static_cast<std::size_t>(current_)];
  SelectItem(time_overlay_, v.time_overlay);
  SelectItem(name_overlay_, v.name_overlay);
  name_->setText(TextOf(v.name));
}

void CNvrVideoSet::MatchCustomEdits() {
  main_.custom->setVisible(main_.bit_rate->currentIndex() == kCustomItem);
  sub_.custom->setVisible(sub_.bit_rate->currentIndex() == kCustomItem);
}

// The refresh button is left out on purpose of this set: it stays usable with no channels, so the
// operator can try reading again.
void CNvrVideoSet::EnableChannelControls() {
  const bool any = count_ > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{channel_list_, main_.bit_rate, main_.frame_rate, main_.custom,
                                                    sub_.bit_rate, sub_.frame_rate, sub_.custom, time_overlay_,
                                                    name_overlay_, name_, copy_, restore_, save_})
    w->setEnabled(any);
}

void CNvrVideoSet::OnNameEdited() {
  if (!HasChannel()) return;
  constexpr const records::FieldInfo& name = records::InfoOf<&VideoRecord::name>();
  // The length is measured in GBK bytes, not characters, since the field's width is compared with
  // the encoded text.
  if (platform::ini::Utf8ToGbk(name_->text().toStdString()).size() > name.width)
    MessageText(QString::fromLatin1(kNameTooLong));
  TakeText(name_->text(), name, &video_[static_cast<std::size_t>(current_)].name);
}

void CNvrVideoSet::RestoreDefaults() {
  main_.custom->hide();
  sub_.custom->hide();
  // These calls change only what is shown, so the loop below has to put the same values into the
  // records. Index and value must agree: item 8 is 3072, quality item 0 is 1, frame item 24 is 25,
  // and for the sub stream item 5 is 1024, item 9 is 10 frames and quality item 2 is 3.
  main_.bit_rate->setCurrentIndex(8);
  main_.quality->setCurrentIndex(0);
  main_.frame_rate->setCurrentIndex(24);
  sub_.bit_rate->setCurrentIndex(5);
  sub_.frame_rate->setCurrentIndex(9);
  sub_.quality->setCurrentIndex(2);
  name_overlay_->setCurrentIndex(1);
  time_overlay_->setCurrentIndex(1);
  // Every channel gets the defaults, not just the shown one. Names and quality control keep their
  // values, and nothing reaches the device until Save.
  for (int ch = 0; ch < count_; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    main_records_[i].bit_rate = 3072;
    main_records_[i].quality = 1;
    main_records_[i].frame_rate = 25;
    sub_records_[i].bit_rate = 1024;
    sub_records_[i].quality = 3;
    sub_records_[i].frame_rate = 10;
    video_[i].time_overlay = 1;
    video_[i].name_overlay = 1;
  }
}

void CNvrVideoSet::CopyToChannels() {
  if (!CheckChannel(channel_list_->currentIndex())) return;
  const int source = current_;
  RunChannelCopy(*picker_, Session(), source, count_, [this, source](int target) {
    const auto s = static_cast<std::size_t>(source), t = static_cast<std::size_t>(target);
    main_records_[t] = main_records_[s];
    sub_records_[t] = sub_records_[s];
    // The whole stream record was copied, including its channel number, so the target's own number
    // is put back. Without this, a copy from 2 to 5 would leave record 5 numbered 2.
    main_records_[t].number = static_cast<std::uint32_t>(target);
    sub_records_[t].number = static_cast<std::uint32_t>(target);
    // Only the overlay switches are copied, so the target channel keeps its name.
    video_[t].time_overlay = video_[s].time_overlay;
    video_[t].name_overlay = video_[s].name_overlay;
  });
}

void CNvrVideoSet::Save() {
  count_ = ChannelCount();
  // Refuses before any record is touched when there is no session, no channel or no completed
  // read, so unread zeros are not sent as settings.
  if (!HasSession() || count_ <= 0 || !CheckReadForSave()) return;
  // Bit rates are held to what the device takes; the shown channel's
  // typed value shows what will be sent.
  for (auto [records, lists] : {std::pair{&main_records_, &main_}, std::pair{&sub_records_, &sub_}})
    for (int ch = 0; ch < count_; ++ch) {
      StreamRecord& r = (*records)[static_cast<std::size_t>(ch)];
      const std::uint32_t rate = r.bit_rate;
      // A rate of 64 becomes 128 and 9000 becomes 8192; rates from the list pass unchanged.
      const std::uint32_t held = rate < kMinBitRate ? kMinBitRate : rate > kMaxBitRate ? kMaxBitRate : rate;
      if (held == rate) continue;
      r.bit_rate = held;
      if (ch == current_) lists->custom->setText(QString::number(held));
    }
  // Each step runs only if the one before gave 0. A failure midway does not undo what was already
  // written, so the device may then hold new streams with old video records.
  int result = WriteStreams(main_records_, StreamRecord::kMain, count_, true);
  if (result == 0) result = WriteStreams(sub_records_, StreamRecord::kSub, count_, true);
  if (result == 0)
    result = SetEachChannel<VideoRecord>(video_, count_, [](VideoRecord& record, int) { record.tail = 0; });
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
