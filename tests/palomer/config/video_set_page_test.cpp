// The video encoding page against a 4-channel NVR simulator.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/ipc_nvr/video_set_page.h"
#include "ipc_page_test_base.h"

namespace palomer::test {
namespace {

using config::CDlgCopyChannelTo;
using config::CNvrVideoSet;
using config::StreamRecord;
using config::VideoRecord;
constexpr std::uint32_t kStreamGet = 0x1000000E, kStreamSet = 274, kVideoGet = 0x10000009, kVideoSet = 269;

class VideoSetPageTest : public IpcPageTest {
 protected:
  // The records the device holds: main and sub stream and video per channel.
  struct Held {
    std::vector<std::vector<std::uint8_t>> main, sub, video;
  };
  static Held HeldBy(const CameraUnderTest& d, int channels) {
    Held h;
    for (int ch = 0; ch < channels; ++ch) {
      h.main.push_back(*d.sim->Record(kStreamGet, ch, 0));
      h.sub.push_back(*d.sim->Record(kStreamGet, ch, 1));
      h.video.push_back(*d.sim->Record(kVideoGet, ch));
    }
    return h;
  }
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->editingFinished();
  }
};

TEST_F(VideoSetPageTest, ReadsBothStreamsInBatchesEditsEveryChannelAndSavesThemAll) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<CNvrVideoSet>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  // One batch get per stream, then one video get per channel.
  const auto stream_gets = CommandsOf(nvr, kStreamGet);
  ASSERT_EQ(stream_gets.size(), 2u);
  for (std::uint32_t kind = 0; kind < 2; ++kind) {
    ASSERT_EQ(stream_gets[kind].request.payload.size(), 4u * 56);
    for (std::uint32_t ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(U32At(stream_gets[kind].request.payload, 56 * ch + 4), ch);
      EXPECT_EQ(U32At(stream_gets[kind].request.payload, 56 * ch + 8), kind);
    }
  }
  EXPECT_EQ(CommandsOf(nvr, kVideoGet).size(), 4u);
  // Channel 1 as the device holds it: main 4096 kbit/s, very high, 25 fps,
  // speed first; sub 1536, good, 15 fps, definition; time overlay off,
  // name overlay on, "Gate 1".
  const auto shown = [&] {
    return std::vector<int>{page->Main().bit_rate->currentIndex(), page->Main().quality->currentIndex(),
                            page->Main().frame_rate->currentIndex(), page->Main().quality_control->currentIndex(),
                            page->Sub().bit_rate->currentIndex(),  page->Sub().quality->currentIndex(),
                            page->Sub().frame_rate->currentIndex(),  page->Sub().quality_control->currentIndex(),
                            page->TimeOverlay()->currentIndex(),     page->NameOverlay()->currentIndex()};
  };
  EXPECT_EQ(shown(), (std::vector<int>{9, 0, 24, 0, 6, 2, 14, 1, 0, 1}));
  EXPECT_EQ(page->NameEdit()->text(), "Gate 1");
  EXPECT_FALSE(page->Main().quality->isEnabled());

  // Channel 1: a typed main bit rate, a sub frame rate, the time overlay;
  // channel 2: its name. Switching back shows the edits from memory.
  Pick(page->Main().bit_rate, CNvrVideoSet::kCustomItem);
  Type(page->Main().custom, "1000");
  Pick(page->Sub().frame_rate, 4);
  Pick(page->TimeOverlay(), 1);
  Pick(page->ChannelList(), 1);
  EXPECT_FALSE(page->Main().custom->isVisibleTo(page.get()));
  Type(page->NameEdit(), "Yard");
  Pick(page->ChannelList(), 0);
  EXPECT_EQ(page->Main().bit_rate->currentIndex(), CNvrVideoSet::kCustomItem);
  EXPECT_TRUE(page->Main().custom->isVisibleTo(page.get()));
  EXPECT_EQ(page->Main().custom->text(), "1000");
  EXPECT_EQ(CommandsOf(nvr, kStreamGet).size(), 2u);

  Held expected = HeldBy(nvr, 4);
  PutU32At(expected.main[0], 40, 1000);
  PutU32At(expected.sub[0], 24, 5);
  expected.video[0][5] = 1;
  std::fill(expected.video[1].begin() + 9, expected.video[1].begin() + 57, 0);
  std::memcpy(expected.video[1].data() + 9, "Yard", 4);
  for (int ch = 0; ch < 4; ++ch) {
    PutU32At(expected.main[static_cast<std::size_t>(ch)], 52, 0);
    PutU32At(expected.sub[static_cast<std::size_t>(ch)], 52, 0);
    expected.video[static_cast<std::size_t>(ch)][57] = 0;
  }
  page->SaveButton()->click();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  // Main streams, then sub streams, then every channel's video record.
  const auto stream_sets = CommandsOf(nvr, kStreamSet);
  const auto video_sets = CommandsOf(nvr, kVideoSet);
  ASSERT_EQ(stream_sets.size(), 8u);
  ASSERT_EQ(video_sets.size(), 4u);
  std::vector<std::uint32_t> order;
  for (const auto& c : nvr.sim->Commands())
    if (c.request.code == kStreamSet || c.request.code == kVideoSet) order.push_back(c.request.code);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{274, 274, 274, 274, 274, 274, 274, 274, 269, 269, 269, 269}));
  const Held held = HeldBy(nvr, 4);
  for (std::size_t ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(stream_sets[ch].request.payload, expected.main[ch]) << ch;
    EXPECT_EQ(stream_sets[4 + ch].request.payload, expected.sub[ch]) << ch;
    EXPECT_EQ(held.main[ch], expected.main[ch]) << ch;
    EXPECT_EQ(held.sub[ch], expected.sub[ch]) << ch;
    EXPECT_EQ(held.video[ch], expected.video[ch]) << ch;
  }
}

TEST_F(VideoSetPageTest, BitRatesAreHeldAtSaveAndValuesNoItemStandsForGoBackUnchanged) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  // Quality 0 and frame rate 60 leave their lists; quality 9 shows the
  // lowest item; a bit rate between the listed ones is a custom one.
  auto main = *nvr.sim->Record(kStreamGet, 0, 0);
  PutU32At(main, 44, 0);
  PutU32At(main, 24, 60);
  PutU32At(main, 40, 1000);
  nvr.sim->PutRecord(kStreamGet, main);
  auto sub = *nvr.sim->Record(kStreamGet, 0, 1);
  PutU32At(sub, 44, 9);
  nvr.sim->PutRecord(kStreamGet, sub);
  auto page = Make<CNvrVideoSet>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->Main().quality->currentIndex(), 2);     // as the page started
  EXPECT_EQ(page->Main().frame_rate->currentIndex(), 29);  // as the page started
  EXPECT_EQ(page->Main().bit_rate->currentIndex(), CNvrVideoSet::kCustomItem);
  EXPECT_EQ(page->Main().custom->text(), "1000");
  EXPECT_EQ(page->Sub().quality->currentIndex(), 4);

  struct Case {
    const char* typed;
    std::uint32_t sent;
    const char* shown;
  };
  const Case cases[] = {{"1000", 1000, "1000"}, {"50", 128, "128"},      {"10000", 8192, "8192"},
                        {"-1", 8192, "8192"},   {"x", 128, "128"},       {"128", 128, "128"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    messages_.seen.clear();
    Pick(page->Main().bit_rate, CNvrVideoSet::kCustomItem);
    Type(page->Main().custom, c.typed);
    page->Save();
    EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
    const auto sets = CommandsOf(nvr, kStreamSet);
    const auto& sent = sets[sets.size() - 8].request.payload;
    EXPECT_EQ(U32At(sent, 40), c.sent);
    EXPECT_EQ(U32At(sent, 44), 0u);   // quality as read
    EXPECT_EQ(U32At(sent, 24), 60u);  // frame rate as read
    EXPECT_EQ(page->Main().custom->text(), c.shown);
  }

  // A refused write stops the save there.
  messages_.seen.clear();
  const auto before = CommandsOf(nvr, kStreamSet).size();
  Refuse(nvr, kStreamSet, 2);
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVEFAILED"}));
  EXPECT_EQ(CommandsOf(nvr, kStreamSet).size(), before + 3);
}

// A channel name takes at most 12 characters, so it always fits the
// 48-byte field as the device reads it (GBK, two bytes a character at most):
// it goes out whole, zero-padded, without the page's too-long note.
TEST_F(VideoSetPageTest, NamesTakeTwelveCharactersAndGoOutAsGbk) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<CNvrVideoSet>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  const QString wide = QString(QChar(0x4E2D));
  std::string wide_gbk;
  for (int i = 0; i < 12; ++i) wide_gbk += "\xD6\xD0";
  struct Case {
    QString typed;
    std::string sent;
  };
  const Case cases[] = {
      {wide.repeated(20), wide_gbk},
      {QString(60, 'n'), std::string(12, 'n')},
      {"Yard", "Yard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    messages_.seen.clear();
    Type(page->NameEdit(), c.typed);
    page->Save();
    EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
    const auto video = *nvr.sim->Record(kVideoGet, 0);
    std::string name(48, '\0');
    std::copy(c.sent.begin(), c.sent.end(), name.begin());
    EXPECT_EQ(std::string(video.begin() + 9, video.begin() + 57), name);
  }
}

TEST_F(VideoSetPageTest, RestoreAndCopyChangeOtherChannelsOnlyInMemoryUntilSave) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<CNvrVideoSet>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  const Held before = HeldBy(nvr, 4);
  page->RestoreButton()->click();
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(page->MainRecord(ch).bit_rate, 3072u);
    EXPECT_EQ(page->SubRecord(ch).quality, 3u);
    EXPECT_EQ(page->Video(ch).name_overlay, 1);
  }
  // Channel 2's main stream changed by hand, then copied to channels 3 and 4.
  Pick(page->ChannelList(), 1);
  Pick(page->Main().bit_rate, 2);
  Pick(page->TimeOverlay(), 0);
  TickOnNextCopyPicker({2, 3});
  page->CopyButton()->click();
  EXPECT_EQ(page->MainRecord(3).bit_rate, 384u);
  EXPECT_EQ(page->MainRecord(3).number, 3u);
  EXPECT_EQ(page->Video(2).time_overlay, 0);
  EXPECT_EQ(page->MainRecord(0).bit_rate, 3072u);
  // Nothing reached the device yet.
  EXPECT_TRUE(CommandsOf(nvr, kStreamSet).empty());
  EXPECT_EQ(HeldBy(nvr, 4).main, before.main);
  page->Save();
  const Held held = HeldBy(nvr, 4);
  for (std::size_t ch = 0; ch < 4; ++ch) {
    // The copies are channel 2's whole record with their own channel.
    auto main = before.main[ch >= 2 ? 1 : ch];
    PutU32At(main, 4, static_cast<std::uint32_t>(ch));
    PutU32At(main, 40, ch >= 1 ? 384 : 3072);
    PutU32At(main, 44, 1);
    PutU32At(main, 24, 25);
    PutU32At(main, 52, 0);
    EXPECT_EQ(held.main[ch], main) << ch;
    EXPECT_EQ(held.video[ch][5], ch >= 1 ? 0 : 1) << ch;
    EXPECT_EQ(held.video[ch][7], 1) << ch;
  }
}

}  // namespace
}  // namespace palomer::test
