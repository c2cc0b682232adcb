// The name dialogs: an empty name is refused where it must be, names are
// bounded by the record fields they end in, and a file name never leaves
// its folder.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "core/device_manager/dialog_fields.h"
#include "core/device_manager/name_dialogs.h"
#include "dialog_helpers.h"

namespace palomer::test {
namespace {

// OnOK is called directly on a dialog shown without exec, so the test can go on with the same
// dialog after the refusal. One box must have been recorded by then, and the second half shows
// that a refusal leaves the dialog usable.
TEST(NameDialogs, EmptyAreaNameIsRefusedAndTheDialogStaysOpen) {
  Boxes boxes;
  CDlgGroupAdd dialog(/*project_mode=*/false);
  dialog.show();
  dialog.OnOK();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text, "IDS_INPUT_NAME");
  EXPECT_EQ(boxes.seen[0].caption, "IDS_TIP");
  EXPECT_EQ(boxes.seen[0].icon, palomer::ui::kIconInformation);

  Type(dialog.NameEdit(), "Hall");
  QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);  // Enter confirms
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Name(), "Hall");
}

TEST(NameDialogs, CaptionsFollowTheMode) {
  EXPECT_EQ(CDlgGroupAdd(true).windowTitle(), "IDS_MENU_PJT_ADD");
  EXPECT_EQ(CDlgGroupAdd(false).windowTitle(), "IDS_MENU_GROUP_ADD");
  EXPECT_EQ(CDlgFileName().windowTitle(), "Save");
}

// The new name comes back through Name() alone. The entry still reads "North" after the dialog was
// accepted, so storing the name is left to the caller.
TEST(NameDialogs, RenameStartsWithTheCurrentNameAndLeavesTheEntry) {
  Boxes boxes;
  palomer::_GroupInfo area;
  palomer::SetFieldText(area.name, "North");
  CDlgGroupMod dialog(area);
  EXPECT_EQ(dialog.windowTitle(), "IDS_MENU_MODIFY");
  EXPECT_EQ(dialog.NameEdit()->text(), "North");
  dialog.NameEdit()->clear();
  dialog.OnOK();
  EXPECT_EQ(boxes.Texts(), QStringList{"IDS_INPUT_NAME"});
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  Type(dialog.NameEdit(), "South");
  dialog.OnOK();
  EXPECT_EQ(dialog.Name(), "South");
  EXPECT_STREQ(area.name, "North");
}

TEST(NameDialogs, NamesAreBoundedByCharactersAndBytes) {
  CDlgGroupAdd area(false);
  Type(area.NameEdit(), QString(40, 'a'));
  EXPECT_EQ(area.NameEdit()->text(), QString(31, 'a'));

  // A file name holds 63 bytes: 21 characters of three bytes each.
  CDlgFileName file;
  // Thirty of these would take 90 bytes in UTF-8. 21 take 63 and a 22nd would make 66, so the
  // bound counts encoded bytes here, not characters.
  Type(file.NameEdit(), QString(30, QChar(0x5927)));
  EXPECT_EQ(file.NameEdit()->text(), QString(21, QChar(0x5927)));
}

// An empty file name is accepted, unlike an empty area name. Dots are refused when they are the
// whole name, as "." or "..", but not inside one, as in "plan.v2". Both slashes are refused,
// whichever one the platform uses.
TEST(NameDialogs, FileNamesStayInsideTheirFolder) {
  const struct {
    QString name;
    bool accepted;
  } cases[] = {
      {"", true},          {"plan", true},     {"plan.v2", true},   {"..", false},  {".", false},
      {"../plan", false},  {"a/b", false},     {"a\\b", false},     {QString("a") + QChar(1), false},
  };
  // A fresh box recorder and dialog for each name keep one verdict from leaking into the next.
  for (const auto& c : cases) {
    Boxes boxes;
    CDlgFileName dialog;
    dialog.NameEdit()->setText(c.name);
    dialog.OnOK();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name.toStdString();
    if (!c.accepted) {
      EXPECT_EQ(boxes.Texts(), QStringList{"File name error"});
    }
  }
}

}  // namespace
}  // namespace palomer::test
