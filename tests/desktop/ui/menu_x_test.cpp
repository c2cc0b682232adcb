// The device tree's context menus: menu 198, translation into owner-drawn
// items, their size and their colours.
#include <gtest/gtest.h>

#include <QAction>
#include <QHash>

#include "ui/menu_resources.h"
#include "ui/menu_x.h"
#include "ui/ui_texts.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Near;
using test::Pixel;

// Loads the device tree's menu, runs the translation functions on its sub menus and checks ids,
// texts, sizes and drawn colours. The fixture installs a text lookup with a small Russian table
// for each test and removes it afterwards, because the lookup is shared state that would otherwise
// reach later tests. Translation replaces texts by the position of an item and marks the menu as
// owner-drawn, while the ids stay as loaded. The colour test builds on this: it translates first
// and then renders the menu in each state.
class RussianTexts : public testing::Test {
 protected:
  void SetUp() override {
    SetTextLookup([](const QString& key) {
      static const QHash<QString, QString> texts = {
          {QStringLiteral("IDS_MENU_PJT_ADD"), QStringLiteral("Добавить проект")},
          {QStringLiteral("IDS_MENU_GROUP_ADD"), QStringLiteral("Добавить группу")},
          {QStringLiteral("IDS_MENU_GROUP_DEL"), QStringLiteral("Удалить группу")},
          {QStringLiteral("IDS_MENU_MODIFY"), QStringLiteral("Изменить")},
          {QStringLiteral("IDS_MENU_DEVICE_DEL"), QStringLiteral("Удалить")},
          // IDS_MENU_DEV_ADD is missing from this language file.
      };
      // A key that is not in the table gives an empty string, which is how the missing entry shows
      // up as an item without text.
      return texts.value(key);
    });
  }
  void TearDown() override { SetTextLookup({}); }
};

std::vector<int> Ids(const QMenu* menu) {
  std::vector<int> ids;
  // Takes the actions in menu order, so comparing the result checks the order as well as the ids.
  for (const QAction* a : menu->actions()) ids.push_back(MenuItemId(a));
  return ids;
}

QStringList Texts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* a : menu->actions()) texts << a->text();
  return texts;
}

TEST_F(RussianTexts, Menu198AndItsTranslations) {
  CMenuX menu;
  ASSERT_TRUE(menu.LoadMenu(198));
  EXPECT_FALSE(CMenuX().LoadMenu(12345));
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(Ids(menu.GetSubMenu(0)), (std::vector<int>{880, 881, 882, 883}));
  EXPECT_EQ(Ids(menu.GetSubMenu(1)), (std::vector<int>{884, 885, 886, 887}));
  EXPECT_EQ(Ids(menu.GetSubMenu(2)), (std::vector<int>{888, 889}));
  EXPECT_EQ(menu.GetSubMenu(3), nullptr);
  EXPECT_FALSE(IsOwnerDrawnMenu(menu.GetSubMenu(0)));

  TranslateProjectNodeMenu(menu.GetSubMenu(0));
  TranslateGroupNodeMenu(menu.GetSubMenu(1));
  TranslateDeviceNodeMenu(menu.GetSubMenu(2));
  // The fourth item is empty because its key is missing from the table; the item itself stays in
  // the menu.
  EXPECT_EQ(Texts(menu.GetSubMenu(0)),
            (QStringList{QStringLiteral("Добавить проект"), QStringLiteral("Добавить группу"),
                         QStringLiteral("Изменить"), QString()}));
  EXPECT_EQ(Texts(menu.GetSubMenu(1)),
            (QStringList{QStringLiteral("Добавить группу"), QStringLiteral("Удалить группу"),
                         QStringLiteral("Изменить"), QString()}));
  EXPECT_EQ(Texts(menu.GetSubMenu(2)),
            (QStringList{QStringLiteral("Удалить"), QStringLiteral("Изменить")}));
  EXPECT_EQ(Ids(menu.GetSubMenu(2)), (std::vector<int>{888, 889})) << "ids are kept";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsOwnerDrawnMenu(menu.GetSubMenu(i)));

  // Translating again (each time the menu opens) changes nothing more.
  TranslateDeviceNodeMenu(menu.GetSubMenu(2));
  EXPECT_EQ(menu.GetSubMenu(2)->actions().size(), 2);
}

TEST_F(RussianTexts, TranslationRecursesIntoSubPopups) {
  QMenu outer;
  outer.addAction(QStringLiteral("a"));
  QMenu* inner = outer.addMenu(QStringLiteral("b"));
  inner->addAction(QStringLiteral("c"));
  // Texts are given by position, and counting starts again in the sub menu: "a" and "b" get the
  // first and second text, and "c" gets the first once more.
  TranslateDeviceNodeMenu(&outer);
  EXPECT_EQ(Texts(&outer), (QStringList{QStringLiteral("Удалить"), QStringLiteral("Изменить")}));
  EXPECT_EQ(Texts(inner), (QStringList{QStringLiteral("Удалить")}));
  EXPECT_TRUE(IsOwnerDrawnMenu(inner));
}

TEST_F(RussianTexts, OwnerDrawnItemsSizeAndColours) {
  CMenuX menu;
  ASSERT_TRUE(menu.LoadMenu(198));
  QMenu* device = menu.GetSubMenu(2);
  TranslateDeviceNodeMenu(device);
  QPalette pal = device->palette();
  // Sets a known window colour, so the expected fill of an unselected item does not depend on the
  // system's palette.
  pal.setColor(QPalette::Window, QColor(236, 233, 216));
  device->setPalette(pal);
  QAction* remove = device->actions()[0];
  QAction* modify = device->actions()[1];
  device->adjustSize();
  // Both items measure the same although their texts differ in length.
  EXPECT_EQ(device->actionGeometry(remove).size(), QSize(117, 18));
  EXPECT_EQ(device->actionGeometry(modify).size(), QSize(117, 18));

  struct Case {
    const char* name;
    bool enabled, selected;
    QColor fill, text;
  } cases[] = {
      {"plain", true, false, QColor(236, 233, 216), QColor(0, 0, 0)},
      {"selected", true, true, QColor(10, 36, 106), QColor(255, 255, 255)},
      {"greyed", false, false, QColor(236, 233, 216), QColor(128, 128, 128)},
      {"greyed under the pointer", false, true, QColor(10, 36, 106), QColor(128, 128, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove->setEnabled(c.enabled);
    // For an unselected case the other item is made active first and then none, so the highlight
    // from an earlier case is truly taken off the tested item.
    device->setActiveAction(c.selected ? remove : modify);
    if (!c.selected) device->setActiveAction(nullptr);
    const QImage shot = test::Shoot(*device, QStringLiteral("menu_device_") +
                                                 QString::fromLatin1(c.name).replace(' ', '_'));
    const QRect r = device->actionGeometry(remove);
    // Three pixels from the left edge lies before the text, so only the fill is probed there.
    EXPECT_TRUE(Near(Pixel(shot, r.left() + 3, r.center().y()), c.fill, 0));
    // Skips the first 15 pixels and allows a difference of 24 per match, since letter edges blend
    // into the fill. The last case shows that a disabled item gets the highlight but keeps its
    // grey text.
    EXPECT_GT(test::CountColour(shot, c.text, 24, r.adjusted(15, 0, 0, 0)), 3);
  }
}

}  // namespace
}  // namespace palomer::ui
