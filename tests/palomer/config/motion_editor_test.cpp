// The motion area editor of both variants: the mask in the grid, the mask a
// Set writes, the NTSC grid, and the picture behind the grid.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTest>

#include "config/dvr/dlg_locale.h"
#include "config/dvr/motion_mask.h"
#include "config/dvr/select_static.h"
#include "config_fixture.h"

namespace palomer::test {
namespace {

using config::CDlgLocale;
using config::CDlgLocaleDVR;
using config::MotionAreaEditor;
using config::MotionMask;

MotionMask Bits(std::initializer_list<int> bits) {
  MotionMask m{};
  for (int n : bits) m[static_cast<size_t>(n / 8)] |= static_cast<std::uint8_t>(1u << (n % 8));
  return m;
}

class MotionEditorTest : public ::testing::Test {
 protected:
  // Opens the editor on `mask` with the grid the pages pass.
  void Open(MotionAreaEditor& editor, const MotionMask& mask, int columns, int rows) {
    editor.SetGrid(1, columns, rows, 0);
    editor.SetAreaMask(mask.data());
    editor.Prepare();
    editor.show();
  }
  static void ClickCell(MotionAreaEditor& editor, int column, int row) {
    config::AreaSelector* a = editor.Area();
    const QPoint p(1 + column * a->CellWidth() + a->CellWidth() / 2, 1 + row * a->CellHeight() + a->CellHeight() / 2);
    QTest::mouseClick(a, Qt::LeftButton, {}, p);
  }
  static void Press(MotionAreaEditor& editor, int id) {
    QPushButton* b = editor.Button(id);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }
  static MotionMask Result(const MotionAreaEditor& editor) {
    MotionMask m{};
    editor.GetAreaMask(m.data());
    return m;
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
};

TEST_F(MotionEditorTest, DvrGridShowsTheMaskAndSetWritesTheMarkedCells) {
  CDlgLocaleDVR editor(&op_);
  Open(editor, Bits({16}), 15, 12);
  EXPECT_EQ(editor.windowTitle(), "IDS_STRMOTION");
  EXPECT_EQ(editor.Button(MotionAreaEditor::kIdClear)->text(), "IDS_STR_MDAREA_CLEAR");
  EXPECT_EQ(editor.Button(MotionAreaEditor::kIdSet)->text(), "IDS_STR_MDAREA_SET");
  EXPECT_EQ(editor.Button(MotionAreaEditor::kIdCancel)->text(), "IDS_STR_MDAREA_CANCEL");
  EXPECT_EQ(editor.Area()->Columns(), 15);
  EXPECT_EQ(editor.Area()->Rows(), 12);
  EXPECT_TRUE(editor.Area()->Marked(1, 1));
  EXPECT_FALSE(editor.Area()->Marked(1, 0));

  ClickCell(editor, 14, 11);
  EXPECT_TRUE(editor.Area()->Marked(14, 11));
  Press(editor, MotionAreaEditor::kIdSet);
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  const MotionMask out = Result(editor);
  EXPECT_EQ(out, Bits({16, 179}));
  EXPECT_EQ(out[22], 0x08);
}

TEST_F(MotionEditorTest, CameraGridUsesTwentyColumns) {
  CDlgLocale editor(&op_);
  Open(editor, Bits({239, 20}), 20, 12);
  EXPECT_EQ(editor.Area()->Columns(), 20);
  EXPECT_TRUE(editor.Area()->Marked(19, 11));
  EXPECT_TRUE(editor.Area()->Marked(0, 1));
  ClickCell(editor, 0, 1);  // unmarks
  Press(editor, MotionAreaEditor::kIdSet);
  const MotionMask out = Result(editor);
  EXPECT_EQ(out, Bits({239}));
  EXPECT_EQ(out[29], 0x80);
}

// Bits beyond the variant's 12 rows are ignored coming in and zero going
// out; rows beyond the grid's row count come back empty.
TEST_F(MotionEditorTest, BitsOutsideTheGridAreDroppedOnSet) {
  MotionMask full;
  full.fill(0xFF);
  struct Case {
    const char* name;
    bool dvr;
    int rows;
    int last_full_byte;  // bytes up to here all 0xFF
    int tail_byte;       // then this byte holds `tail`
    std::uint8_t tail;
  } cases[] = {
      {"dvr pal", true, 12, 21, 22, 0x0F},
      {"dvr ntsc", true, 10, 17, 18, 0x3F},  // 150 bits: bytes 0..17, 6 bits of 18
      {"camera", false, 12, 29, 30, 0x00},
  };
  for (const Case& c : cases) {
    std::unique_ptr<MotionAreaEditor> editor;
    if (c.dvr)
      editor = std::make_unique<CDlgLocaleDVR>(&op_);
    else
      editor = std::make_unique<CDlgLocale>(&op_);
    Open(*editor, full, c.dvr ? 15 : 20, c.rows);
    Press(*editor, MotionAreaEditor::kIdSet);
    const MotionMask out = Result(*editor);
    for (int i = 0; i < 32; ++i) {
      const std::uint8_t want = i <= c.last_full_byte ? 0xFF : (i == c.tail_byte ? c.tail : 0);
      EXPECT_EQ(out[static_cast<size_t>(i)], want) << c.name << " byte " << i;
    }
  }
}

TEST_F(MotionEditorTest, CancelReturnsRejectedAndClearThenSetWritesZero) {
  {
    CDlgLocaleDVR editor(&op_);
    Open(editor, Bits({160, 179}), 15, 10);  // rows 10 and 11 on an NTSC grid
    Press(editor, MotionAreaEditor::kIdCancel);
    EXPECT_EQ(editor.result(), QDialog::Rejected);
  }
  CDlgLocaleDVR editor(&op_);
  Open(editor, Bits({0, 16, 100}), 15, 12);
  Press(editor, MotionAreaEditor::kIdClear);
  EXPECT_FALSE(editor.Area()->Marked(0, 0));
  Press(editor, MotionAreaEditor::kIdSet);
  EXPECT_EQ(Result(editor), MotionMask{});
}

// A channel that is not on live view gives no snapshot: the plain grid.
TEST_F(MotionEditorTest, ChannelNotLiveShowsThePlainGrid) {
  DvrUnderTest dvr;
  CDlgLocaleDVR editor(&op_);
  editor.SetSession(dvr.session);
  editor.SetChannel(1);
  Open(editor, Bits({}), 15, 12);
  editor.grab();
  EXPECT_FALSE(editor.Area()->PictureLoaded());
  EXPECT_EQ(editor.Area()->Columns(), 15);
}

// The snapshot's tight bottom-up rows become a BMP with padded rows that
// shows the picture upright; an oversized one is thinned until it fits.
TEST_F(MotionEditorTest, SnapshotBmpPadsRowsAndFitsTheLimit) {
  const unsigned w = 5, h = 3;
  std::vector<std::uint8_t> px(w * h * 3);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      std::uint8_t* p = px.data() + (y * w + x) * 3;
      p[0] = static_cast<std::uint8_t>(x * 40);  // blue
      p[1] = static_cast<std::uint8_t>(y * 80);  // green: bottom row 0
      p[2] = 200;
    }
  const std::vector<std::uint8_t> bmp = config::SnapshotBmp(px, w, h, 9216093);
  ASSERT_EQ(bmp.size(), 54u + 16u * 3u);
  QImage img;
  ASSERT_TRUE(img.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP"));
  ASSERT_EQ(img.size(), QSize(5, 3));
  EXPECT_EQ(img.pixelColor(4, 2), QColor(200, 0, 160));  // bottom row of the picture
  EXPECT_EQ(img.pixelColor(1, 0), QColor(200, 160, 40));

  const std::vector<std::uint8_t> thin = config::SnapshotBmp(px, w, h, 54 + 12 * 2);
  ASSERT_FALSE(thin.empty());
  ASSERT_TRUE(img.loadFromData(thin.data(), static_cast<int>(thin.size()), "BMP"));
  EXPECT_EQ(img.size(), QSize(3, 2));
  EXPECT_TRUE(config::SnapshotBmp(px, w, h + 1, 9216093).empty());
  EXPECT_TRUE(config::SnapshotBmp({}, 0, 0, 9216093).empty());
}

}  // namespace
}  // namespace palomer::test
