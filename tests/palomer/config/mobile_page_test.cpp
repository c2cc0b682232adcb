// The mobile stream page against camera and NVR simulators (and, with no
// channels, the video page beside it).
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "config/ipc_nvr/mobile_page.h"
#include "config/ipc_nvr/video_set_page.h"
#include "ipc_page_test_base.h"

namespace palomer::test {
namespace {

using config::CDlgIpcMobile;
using config::StreamRecord;
// Checks the page that sets the mobile stream's quality per channel, using the simulator's command
// list and stored records as the reference. The page reads its channels in one request, keeps
// edits in memory while the user moves between channels, and writes one record per channel on
// save. Each record is 56 bytes, with its size at 0, the channel at 4, the stream kind at 8 and
// the quality at 44. The later tests cover odd values, failed calls and a device without channels.
constexpr std::uint32_t kGet = 0x1000000E, kSet = 274;

class MobilePageTest : public IpcPageTest {};

TEST_F(MobilePageTest, TwelveChannelsInOneBatchAndEverySaveSendsThemAll) {
  CameraUnderTest nvr({.nvr = true, .channels = 12});
  auto page = Make<CDlgIpcMobile>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  ASSERT_EQ(page->ChannelList()->count(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(page->ChannelList()->itemText(i), QString("IDS_CHANNEL%1").arg(i + 1));
  // One get of 12 x 56 bytes, each entry with its channel and the mobile kind.
  const auto gets = CommandsOf(nvr, kGet);
  ASSERT_EQ(gets.size(), 1u);
  // The size is asserted before any offset is read: the last entry starts at 56 * 11 = 616 and the
  // payload ends at 672.
  ASSERT_EQ(gets[0].request.payload.size(), 12u * 56);
  for (std::uint32_t ch = 0; ch < 12; ++ch) {
    EXPECT_EQ(U32At(gets[0].request.payload, 56 * ch), 56u);
    EXPECT_EQ(U32At(gets[0].request.payload, 56 * ch + 4), ch);
    EXPECT_EQ(U32At(gets[0].request.payload, 56 * ch + 8), 2u);
  }
  // The device's mobile quality of channel 1 is 1 + (0 + 4) mod 5 = 5.
  EXPECT_EQ(page->QualityList()->currentIndex(), 4);
  // Item 9 is channel 10: its quality 1 + (9 + 4) mod 5 = 4.
  Pick(page->ChannelList(), 9);
  EXPECT_EQ(page->QualityList()->currentIndex(), 3);
  // Two channels are edited with no save between them, so the first edit has to survive the change
  // of channel. Item n stands for quality n + 1: item 0 stores 1 and item 4 stores 5.
  Pick(page->QualityList(), 0);
  Pick(page->ChannelList(), 2);
  Pick(page->QualityList(), 4);
  // Nothing has been sent yet, so these are still the device's old records; the edits are patched
  // into them below.
  std::vector<std::vector<std::uint8_t>> before;
  for (int ch = 0; ch < 12; ++ch) before.push_back(*nvr.sim->Record(kGet, ch, 2));
  page->SaveButton()->click();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  const auto sets = CommandsOf(nvr, kSet);
  ASSERT_EQ(sets.size(), 12u);
  for (int ch = 0; ch < 12; ++ch) {
    auto expected = before[static_cast<std::size_t>(ch)];
    if (ch == 9) PutU32At(expected, 44, 1);
    if (ch == 2) PutU32At(expected, 44, 5);
    // The i-th write must belong to channel i. Comparing whole payloads also shows that the ten
    // unedited channels go back unchanged.
    EXPECT_EQ(sets[static_cast<std::size_t>(ch)].request.payload, expected) << ch;
    EXPECT_EQ(*nvr.sim->Record(kGet, ch, 2), expected) << ch;
  }
  EXPECT_EQ(page->Resolution()->text(), "320*240");
  EXPECT_FALSE(page->Resolution()->isEnabled());
}

TEST_F(MobilePageTest, QualitiesOutsideTheListAndFailedReadsAndWrites) {
  CameraUnderTest camera({});
  struct Case {
    std::uint32_t quality;
    int shown;
  };
  // Quality 0 shares item 0 with quality 1, while 6 and 70000 select nothing. The page must not
  // write the displayed item back: a device value of 0 has to be saved as 0, not 1.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{5, 4}, Case{6, -1}, Case{70000, -1}}) {
    SCOPED_TRACE(c.quality);
    auto rec = *camera.sim->Record(kGet, 0, 2);
    PutU32At(rec, 44, c.quality);
    camera.sim->PutRecord(kGet, rec);
    auto page = Make<CDlgIpcMobile>(camera);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(page->QualityList()->currentIndex(), c.shown);
    page->Save();
    // With no list touched, the write has to equal the record the device gave, out-of-range
    // quality included.
    EXPECT_EQ(CommandsOf(camera, kSet).back().request.payload, rec);
  }

  auto page = Make<CDlgIpcMobile>(camera);
  messages_.seen.clear();
  // A refused read and a reply shorter than the batch both fail, and leave
  // nothing to save.
  Refuse(camera, kGet);
  EXPECT_EQ(page->LoadParams(), -1);
  ipcsim::Script short_reply;
  // Twenty bytes are less than a single 56-byte entry, so this reply is too short whatever the
  // number of channels.
  short_reply.payload = std::vector<std::uint8_t>(20, 3);
  camera.sim->SetScript(kGet, short_reply);
  page->ReadButton()->click();
  // The first two messages expected below come from the two reads, the third from the save, which
  // must stop before sending; the count taken here proves that.
  const auto sets = CommandsOf(camera, kSet).size();
  page->Save();
  EXPECT_EQ(Messages(),
            (std::vector<QString>{"IDS_MSGREFRESHFAILED", "IDS_MSGREFRESHFAILED", "IDS_GET_PARA_FAIL"}));
  EXPECT_EQ(CommandsOf(camera, kSet).size(), sets);

  camera.sim->ClearScripts();
  // A good read makes the page fit to save again. Without it the save would end in
  // IDS_GET_PARA_FAIL and never reach the refused write.
  page->ReadButton()->click();
  messages_.seen.clear();
  Refuse(camera, kSet);
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVEFAILED"}));
}

// A device reporting no channels: the video and mobile pages keep their
// per-channel controls and Save disabled, and a save sends nothing.
TEST_F(MobilePageTest, NoChannelsMeansNothingToEditOrSave) {
  CameraUnderTest empty({.nvr = true, .channels = 0});
  // Lets both pages run through one loop by way of their common base. Each case casts back to its
  // own page type to reach the controls and Save; a wrong pairing would throw, since these are
  // reference casts.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<config::CIpcConfigPage>()> make;
    std::function<std::vector<QWidget*>(config::CIpcConfigPage&)> controls;
    std::function<void(config::CIpcConfigPage&)> save;
  };
  const Case cases[] = {
      {"video",
       [&] { return std::unique_ptr<config::CIpcConfigPage>(Make<config::CNvrVideoSet>(empty).release()); },
       [](config::CIpcConfigPage& p) -> std::vector<QWidget*> {
         auto& page = dynamic_cast<config::CNvrVideoSet&>(p);
         return {page.ChannelList(), page.Main().bit_rate, page.Sub().frame_rate, page.NameEdit(),
                 page.TimeOverlay(), page.SaveButton()};
       },
       [](config::CIpcConfigPage& p) { dynamic_cast<config::CNvrVideoSet&>(p).Save(); }},
      {"mobile", [&] { return std::unique_ptr<config::CIpcConfigPage>(Make<CDlgIpcMobile>(empty).release()); },
       [](config::CIpcConfigPage& p) -> std::vector<QWidget*> {
         auto& page = dynamic_cast<CDlgIpcMobile&>(p);
         return {page.ChannelList(), page.QualityList(), page.SaveButton()};
       },
       [](config::CIpcConfigPage& p) { dynamic_cast<CDlgIpcMobile&>(p).Save(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = c.make();
    page->LoadParams();
    for (QWidget* w : c.controls(*page)) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    const auto before = empty.sim->Commands().size();
    // Save is called directly because its button is disabled; the page itself has to decline.
    c.save(*page);
    for (std::size_t i = before; i < empty.sim->Commands().size(); ++i)
      EXPECT_NE(empty.sim->Commands()[i].request.code, kSet);
    // This looks at the whole command list, not just the part after the save, so loading must not
    // have sent this code either.
    for (const auto& cmd : empty.sim->Commands()) EXPECT_NE(cmd.request.code, 269u);
  }
}

}  // namespace
}  // namespace palomer::test
