// Controls bound to record fields: each kind of binding shows its field and
// takes a control's value back as the field's table row says (a list
// without a selection keeps the field, numbers within the range and digits
// only, texts refused or cut by their encoding, check boxes 1 or 0), and a
// refusal leaves the rest of the record as it was.
#include "config/page/field_binding.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace palomer::devices::records {
namespace {

struct Bound : Record<64> {
  std::uint8_t mode = 0;
  std::uint16_t port = 0;
  std::array<std::uint8_t, 2> switches{};
  TextField<6> whole;
  TextField<6> cut;
};

}  // namespace

template <>
struct Layout<Bound> {
  static constexpr auto kFields =
      Table<Bound>(Int<&Bound::mode>("mode", 0, 1).In(1, 3), Int<&Bound::port>("port", 2, 2).In(1, 9999),
                   Int<&Bound::switches>("switches", 4, 1).In(0, 1),
                   Text<&Bound::whole>("whole", 8, 6, TextCode::kWhole, 6),
                   Text<&Bound::cut>("cut", 16, 6, TextCode::kCut, 5));
};

}  // namespace palomer::devices::records

namespace palomer::test {
namespace {

using devices::records::Bound;

class FieldBindingTest : public testing::Test {
 protected:
  FieldBindingTest() {
    list_.addItems({"one", "two", "three"});
    fields_.List<&Bound::mode>(&list_);
    fields_.Number<&Bound::port>(&port_);
    fields_.Check<&Bound::switches>(&second_, false, 1);
    fields_.Text<&Bound::whole>(&whole_);
    fields_.Text<&Bound::cut>(&cut_);
  }
  QComboBox list_;
  QLineEdit port_, whole_, cut_;
  QCheckBox second_;
  config::FieldBinding<Bound> fields_;
};

TEST_F(FieldBindingTest, ShowsEachFieldInItsControl) {
  Bound r;
  r.mode = 2;  // the range starts at 1: the second item
  r.port = 8080;
  r.switches = {1, 1};
  r.whole.Assign("abc");
  r.cut.Assign("\xD6\xF7");  // GBK, shown as UTF-8
  fields_.ShowIn(r);
  EXPECT_EQ(list_.currentIndex(), 1);
  EXPECT_EQ(port_.text(), "8080");
  EXPECT_TRUE(second_.isChecked());
  EXPECT_EQ(whole_.text(), "abc");
  EXPECT_EQ(cut_.text(), QString(QChar(0x4E3B)));
  r.mode = 7;  // no item stands for it
  r.switches[1] = 2;
  fields_.ShowIn(r);
  EXPECT_EQ(list_.currentIndex(), -1);
  EXPECT_FALSE(second_.isChecked());
}

TEST_F(FieldBindingTest, TakesTheControlsAsTheTableSays) {
  Bound r;
  r.mode = 9;
  list_.setCurrentIndex(-1);  // no selection: the field stays
  port_.setText("0443");
  second_.setChecked(true);
  whole_.setText("abcdef");                 // the whole field, no closing zero
  cut_.setText(QString(3, QChar(0x4E3B)));  // 6 bytes cut to 4 at a character boundary
  ASSERT_TRUE(fields_.TakeInto(r));
  EXPECT_EQ(r.mode, 9);
  EXPECT_EQ(r.port, 443);
  EXPECT_EQ(r.switches, (std::array<std::uint8_t, 2>{0, 1}));
  EXPECT_EQ(r.whole.View(), "abcdef");
  EXPECT_EQ(r.cut.View(), "\xD6\xF7\xD6\xF7");
  list_.setCurrentIndex(2);
  ASSERT_TRUE(fields_.TakeInto(r));
  EXPECT_EQ(r.mode, 3);
}

TEST_F(FieldBindingTest, RefusesWhatAFieldDoesNotTake) {
  struct Case {
    const char* port;
    const char* whole;
    bool taken;
  };
  for (const Case& c : {Case{"9999", "", true}, Case{"10000", "", false}, Case{"0", "", false},
                        Case{"+80", "", false}, Case{" 80", "", false}, Case{"00080", "", false},
                        Case{"", "", false}, Case{"80", "abcdefg", false}}) {
    SCOPED_TRACE(c.port);
    port_.setText(c.port);
    whole_.setText(c.whole);
    Bound r;
    r.port = 1;
    EXPECT_EQ(fields_.TakeInto(r), c.taken);
    if (!c.taken) {
      EXPECT_TRUE(c.port == QString("80") || r.port == 1);
    }
  }
  EXPECT_EQ(config::DecimalIn("65535", 0, 65535), 65535);
  EXPECT_FALSE(config::DecimalIn("65536", 0, 65535));
  EXPECT_FALSE(config::DecimalIn("-1", -5, 5));
}

}  // namespace
}  // namespace palomer::test
