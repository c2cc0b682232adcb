// The NVR record page against a 4-channel NVR simulator: what it shows of
// every channel's record, painting and copying the week schedule, the
// settings Save gives every channel, restore, copy to channels, and what
// failed reads and writes leave.
#include <QPushButton>
#include <algorithm>

#include "config/ipc_nvr/dlg_record_mode_nvr.h"
#include "ipc_page_test_base.h"
#include "ui/grid_ctrl.h"
#include "ui/led_button.h"

namespace palomer::test {
namespace {

using config::CDlgRecordModeNVR;
using config::NvrRecordCfg;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kGet = 0x10000011, kSet = 278;
// The record's bytes: channel, enable, mode, week plan, pack, taping, write
// flag.
constexpr std::size_t kChannel = 4, kEnable = 5, kMode = 6, kWeek = 7, kPack = 183, kTaping = 184,
                      kWriteFlag = 185;

// Schedule byte of day d (0 Sunday) and hour h.
constexpr std::size_t At(int d, int h) { return kWeek + static_cast<std::size_t>(d * 24 + h); }

// A page record as the bytes the page sends.
Bytes Image(const NvrRecordCfg& r) {
  const auto a = devices::records::Encoded(r);
  return Bytes(a.begin(), a.end());
}

class RecordModeNvrTest : public IpcPageTest {
 protected:
  std::unique_ptr<CDlgRecordModeNVR> Load(CameraUnderTest& nvr) {
    auto page = Make<CDlgRecordModeNVR>(nvr);
    page->show();
    EXPECT_EQ(page->LoadParams(), 0);
    return page;
  }
  static std::vector<int> Lists(const CDlgRecordModeNVR& page) {
    const auto& f = page.Form();
    return {f.enable->currentIndex(), f.taping->currentIndex(), f.mode->currentIndex(),
            f.pack->currentIndex()};
  }
  // Selecting cells as a drag over them would.
  static void Paint(CDlgRecordModeNVR& page, int r1, int c1, int r2, int c2) {
    page.Form().grid->SetSelectedRange({r1, c1, r2, c2});
    page.Form().grid->clearSelection();
  }
  static QColor Cell(const CDlgRecordModeNVR& page, int row, int column) {
    return page.Form().grid->GetItemBkColour(row, column);
  }
  static std::vector<Bytes> Stored(const CameraUnderTest& nvr) {
    std::vector<Bytes> out;
    for (int ch = 0; ch < 4; ++ch) out.push_back(*nvr.sim->Record(kGet, ch));
    return out;
  }
  static std::vector<Bytes> Sent(const CameraUnderTest& nvr) {
    std::vector<Bytes> out;
    for (const auto& c : CommandsOf(nvr, kSet)) out.push_back(c.request.payload);
    return out;
  }
};

// The device's records shown channel by channel; edits, paint and Save:
// four writes with exactly the edited bytes changed, the shown channel's
// mode, pack and taping in every channel and the write flag set.
TEST_F(RecordModeNvrTest, ReadEditSaveReadRoundTrip) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto before = Stored(nvr);
  auto page = Load(nvr);
  const auto gets = CommandsOf(nvr, kGet);
  ASSERT_EQ(gets.size(), 4u);
  for (std::size_t ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(gets[ch].request.payload.size(), 188u);
    EXPECT_EQ(U32At(gets[ch].request.payload, 0), 188u);
    EXPECT_EQ(gets[ch].request.payload[4], ch);
  }
  const auto& form = page->Form();
  ASSERT_EQ(form.channel->count(), 4);
  EXPECT_EQ(form.channel->itemText(1), "IDS_CHANNEL2");
  // Channel 1: on, taping on, scheduled, 15 minutes; the week as the device
  // holds it: Sunday 10-13 motion, Monday 8-17 normal, the rest none.
  EXPECT_EQ(Lists(*page), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(Cell(*page, 1, 11), CDlgRecordModeNVR::kMotionColour);
  EXPECT_EQ(Cell(*page, 2, 9), CDlgRecordModeNVR::kNormalColour);
  EXPECT_EQ(Cell(*page, 2, 1), page->WindowColour());
  EXPECT_EQ(form.grid->GetItemText(0, 1), "0");
  EXPECT_EQ(form.grid->GetItemText(1, 0), "IDS_SHTSUN");
  EXPECT_EQ(form.grid->GetItemText(7, 0), "IDS_SHTSAT");
  EXPECT_EQ(form.leds[0]->GetCheck(), 1);
  EXPECT_EQ(form.leds[1]->GetCheck(), 0);
  Pick(form.channel, 3);  // always recording: no painting
  EXPECT_EQ(Lists(*page), (std::vector<int>{0, 0, 1, 3}));
  EXPECT_FALSE(form.grid->isEnabled());
  EXPECT_FALSE(form.leds[0]->isEnabled());
  EXPECT_FALSE(form.copy_from->isEnabled());

  // Channel 2: record on, paint Saturday 0-2 normal and Monday 12-13 none,
  // taping off and 45 minutes for every channel.
  Pick(form.channel, 1);
  EXPECT_TRUE(form.grid->isEnabled());
  Pick(form.enable, 1);
  form.leds[1]->click();
  EXPECT_EQ(form.leds[0]->GetCheck(), 0);
  Paint(*page, 7, 1, 7, 3);
  form.leds[0]->click();
  Paint(*page, 2, 13, 2, 14);
  EXPECT_EQ(Cell(*page, 7, 2), CDlgRecordModeNVR::kNormalColour);
  EXPECT_EQ(Cell(*page, 2, 13), page->WindowColour());
  Pick(form.taping, 0);
  Pick(form.pack, 2);
  EXPECT_TRUE(CommandsOf(nvr, kSet).empty());
  page->Save();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGSAVESUCCESS"});

  auto& ch2 = before[1];
  ch2[kEnable] = 1;
  for (int h = 0; h < 3; ++h) ch2[At(6, h)] = 2;
  ch2[At(1, 12)] = ch2[At(1, 13)] = 0;
  for (auto& r : before) {
    r[kTaping] = 0;
    r[kPack] = 2;
    r[kMode] = 0;
    r[kWriteFlag] = 1;
  }
  EXPECT_EQ(Sent(nvr), before);
  EXPECT_EQ(Stored(nvr), before);

  auto again = Load(nvr);
  Pick(again->Form().channel, 1);
  EXPECT_EQ(Lists(*again), (std::vector<int>{1, 0, 0, 2}));
  EXPECT_EQ(Cell(*again, 7, 3), CDlgRecordModeNVR::kNormalColour);
}

// Bytes the page has no item or colour for: lists without a selection, a
// cell without a colour, and the bytes sent back as read, also after the
// other channels were shown.
TEST_F(RecordModeNvrTest, UnknownBytesSurviveChannelSwitchesAndSave) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  Bytes odd = *nvr.sim->Record(kGet, 0);
  odd[kEnable] = 7;
  odd[kTaping] = 9;
  odd[kPack] = 6;
  odd[At(0, 3)] = 7;   // Sunday 03: no colour
  odd[At(0, 11)] = 1;  // Sunday 11: motion, which no button paints
  nvr.sim->PutRecord(kGet, odd);
  const Bytes second = *nvr.sim->Record(kGet, 1);
  ASSERT_EQ(second[At(0, 3)], 0);
  auto page = Load(nvr);
  const auto& form = page->Form();
  EXPECT_EQ(Lists(*page), (std::vector<int>{-1, -1, 0, -1}));
  EXPECT_FALSE(Cell(*page, 1, 4).isValid());
  EXPECT_EQ(Cell(*page, 1, 12), CDlgRecordModeNVR::kMotionColour);
  // Channel 2 shows its own hour there; back on channel 1 the cell is bare
  // again and neither record took the other's colour.
  Pick(form.channel, 1);
  EXPECT_EQ(Cell(*page, 1, 4), page->WindowColour());
  Pick(form.channel, 0);
  EXPECT_FALSE(Cell(*page, 1, 4).isValid());
  EXPECT_EQ(Image(page->Record(0)).at(At(0, 3)), 7);
  EXPECT_EQ(Image(page->Record(1)).at(At(0, 3)), 0);

  page->Save();
  Bytes want = odd;
  want[kWriteFlag] = 1;
  EXPECT_EQ(Sent(nvr).at(0), want);
  // The shown channel's pack index 6 and taping 9 went to every channel.
  for (const Bytes& sent : Sent(nvr)) {
    EXPECT_EQ(sent[kPack], 6);
    EXPECT_EQ(sent[kTaping], 9);
  }
  // Painting replaces an unknown byte and a motion byte alike.
  form.leds[1]->click();
  Paint(*page, 1, 4, 1, 12);
  EXPECT_EQ(Image(page->Record(0)).at(At(0, 3)), 2);
  EXPECT_EQ(Image(page->Record(0)).at(At(0, 11)), 2);
  EXPECT_EQ(Cell(*page, 1, 4), CDlgRecordModeNVR::kNormalColour);
}

// Painting covers the selection's whole rectangle and only hour cells;
// earlier paint stays. Day copy changes the shown channel only.
TEST_F(RecordModeNvrTest, PaintingAndDayCopy) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Load(nvr);
  const auto& form = page->Form();
  form.leds[1]->click();
  Paint(*page, 0, 0, 1, 2);  // from the corner: Sunday 00-01 only
  Paint(*page, 3, 20, 4, 21);
  for (std::size_t at : {At(0, 0), At(0, 1), At(2, 19), At(2, 20), At(3, 19), At(3, 20)})
    EXPECT_EQ(Image(page->Record(0)).at(at), 2) << at;
  EXPECT_EQ(Image(page->Record(0)).at(At(0, 2)), 0);
  EXPECT_NE(form.grid->GetItemBkColour(0, 0), CDlgRecordModeNVR::kNormalColour);
  EXPECT_NE(form.grid->GetItemBkColour(1, 0), CDlgRecordModeNVR::kNormalColour);

  // Monday to every day, then Sunday to Wednesday.
  const auto channel2 = page->Record(1);
  struct Copy {
    int source, target;
    std::vector<int> days;  // days that now equal the source day
  };
  for (const Copy& c : {Copy{1, 0, {0, 2, 3, 4, 5, 6}}, Copy{0, 4, {3}}}) {
    form.copy_from->setCurrentIndex(c.source);
    form.copy_to->setCurrentIndex(c.target);
    form.copy_day->click();
    for (int d : c.days)
      for (int h = 0; h < 24; ++h)
        EXPECT_EQ(Image(page->Record(0)).at(At(d, h)), Image(page->Record(0)).at(At(c.source, h)))
            << d << " " << h;
  }
  EXPECT_EQ(Cell(*page, 7, 10), CDlgRecordModeNVR::kNormalColour);  // Monday 09 on Saturday
  EXPECT_EQ(page->Record(1), channel2);
}

// Restore and copy change the copies of every channel only; Save then sends
// them. A copy keeps each target's own channel number.
TEST_F(RecordModeNvrTest, RestoreAndCopyToChannels) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Load(nvr);
  const auto& form = page->Form();
  page->Restore();
  EXPECT_TRUE(CommandsOf(nvr, kSet).empty());
  EXPECT_EQ(Lists(*page), (std::vector<int>{1, 0, 0, 3}));
  for (int ch = 0; ch < 4; ++ch) {
    const Bytes r = Image(page->Record(ch));
    EXPECT_TRUE(std::all_of(r.begin() + kWeek, r.begin() + kWeek + 168, [](std::uint8_t b) {
      return b == 0;
    })) << ch;
    EXPECT_EQ(r[kMode], 0);
    EXPECT_EQ(r[kPack], 3);
  }
  EXPECT_EQ(Cell(*page, 2, 9), page->WindowColour());

  // Channel 1 painted, then copied to channels 3 and 4.
  form.leds[1]->click();
  Paint(*page, 2, 1, 6, 8);
  TickOnNextCopyPicker({2, 3});
  form.copy_channels->click();
  for (int ch : {2, 3}) {
    Bytes copy = Image(page->Record(ch));
    EXPECT_EQ(copy[kChannel], ch);
    copy[kChannel] = 0;
    EXPECT_EQ(copy, Image(page->Record(0))) << ch;
  }
  EXPECT_EQ(Image(page->Record(1)).at(At(1, 0)), 0);
  EXPECT_TRUE(CommandsOf(nvr, kSet).empty());
  page->Save();
  const auto sent = Sent(nvr);
  ASSERT_EQ(sent.size(), 4u);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(sent[static_cast<std::size_t>(ch)][4], ch);
  EXPECT_EQ(sent[3][At(5, 7)], 2);
}

// The shown channel's taping switch and mode go to every channel at Save.
TEST_F(RecordModeNvrTest, SaveSpreadsTheShownChannelsSettings) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Load(nvr);
  const auto& form = page->Form();
  Pick(form.channel, 1);
  Pick(form.taping, 1);
  Pick(form.channel, 3);  // taping off, always recording
  page->Save();
  const auto sent = Sent(nvr);
  ASSERT_EQ(sent.size(), 4u);
  for (const Bytes& r : sent) {
    EXPECT_EQ(r[kTaping], 0);
    EXPECT_EQ(r[kMode], 1);
  }
  // The schedules went as they were, though no one can paint them now.
  EXPECT_EQ(sent[0][At(1, 8)], 2);
}

// A failed read shows one box, returns -1 and leaves nothing to save; a
// refused write stops at that channel.
TEST_F(RecordModeNvrTest, FailedReadsAndWrites) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<CDlgRecordModeNVR>(nvr);
  Refuse(nvr, kGet, 2);
  EXPECT_EQ(page->LoadParams(), -1);
  EXPECT_EQ(Messages(), std::vector<QString>{"Record Cfg:IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(CommandsOf(nvr, kGet).size(), 3u);
  page->Save();
  EXPECT_EQ(Messages().back(), "IDS_GET_PARA_FAIL");
  EXPECT_TRUE(CommandsOf(nvr, kSet).empty());

  nvr.sim->ClearScripts();
  page->Refresh();
  messages_.seen.clear();
  Refuse(nvr, kSet, 2);
  page->Save();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGSAVEFAILED"});
  const auto sets = CommandsOf(nvr, kSet);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[2].request.payload[4], 2);

  // A read that fails after a good one: no save until a read succeeds.
  nvr.sim->ClearScripts();
  Refuse(nvr, kGet, 3);
  page->Refresh();
  messages_.seen.clear();
  page->Save();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_GET_PARA_FAIL"});
}

// An NVR without channels: nothing to choose, paint or save.
TEST_F(RecordModeNvrTest, NoChannels) {
  CameraUnderTest nvr({.nvr = true, .channels = 0});
  auto page = Load(nvr);
  const auto& form = page->Form();
  EXPECT_EQ(form.channel->count(), 0);
  for (QWidget* w :
       std::initializer_list<QWidget*>{form.channel, form.enable, form.mode, form.grid, form.save,
                                       form.restore, form.copy_channels, form.leds[0]})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(form.refresh->isEnabled());
  page->Save();
  EXPECT_TRUE(CommandsOf(nvr, kSet).empty());
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace palomer::test
