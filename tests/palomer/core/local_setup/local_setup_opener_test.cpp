// Opening the local setup window from the program: the operator's rights
// decide whether it opens (toolbar 610, menu 843, live-view command 32921 all
// come here), and the window opens modally over the program's own state.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "../gui/gui_fixture.h"
#include "core/live_view/dlg_video_output.h"
#include "core/local_setup/dlg_local_setup.h"
#include "ui/menu_resources.h"

namespace palomer::test {
namespace {

TEST(LocalSetupOpener, RightsDecideWhetherTheWindowOpens) {
  struct Case {
    int rights;
    bool opens;
    std::vector<QString> tabs;
  };
  // The right 0x200 alone is not enough to open the window, although by itself it gives the window
  // an alarm tab when one is built directly.
  const Case cases[] = {
      {0x200, false, {}},
      {0x3FF, true, {En("IDS_STRSAVESUCCESS"), En("IDS_LOCALRECORD"), En("IDS_USERMGR"), En("IDS_ALARMSCALE")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    std::unique_ptr<CBrenvikApp> app;
    std::unique_ptr<CBrenvikDlg> dlg;
    MessageRecorder boxes;
    ASSERT_TRUE(OpenProgram(RunFolders("local_setup_opener"), c.rights, &app, &dlg));
    // Boxes shown while the program opened would spoil the count of exactly one refusal below.
    boxes.seen.clear();
    QAction* menu_item = nullptr;
    for (QAction* popup : dlg->menuBar()->actions())
      if (popup->menu())
        for (QAction* a : popup->menu()->actions())
          if (ui::MenuItemId(a) == CBrenvikDlg::kCmdLocalSetup) menu_item = a;
    ASSERT_NE(menu_item, nullptr);
    EXPECT_EQ(menu_item->isEnabled(), c.opens);
    // Way 0 clicks the toolbar button, way 1 sends the command through the first video window, and
    // way 2 triggers the menu item, which is tried only when the rights allow it.
    for (int way = 0; way < 3; ++way) {
      bool opened = false;
      std::vector<QString> tabs;
      if (c.opens)
        OnModal([](QWidget* w) { return qobject_cast<CDlgLocalSetup*>(w) != nullptr; },
              [&](QWidget* w) {
                auto* setup = static_cast<CDlgLocalSetup*>(w);
                opened = true;
                tabs = setup->TabTitles();
                // Closing the window here lets the modal call return. The handler has to be in
                // place before the click, because that call blocks until the window ends.
                setup->accept();
              });
      if (way == 0)
        qobject_cast<QAbstractButton*>(dlg->Control(CBrenvikDlg::kBtnLocalSetup))->click();
      else if (way == 1)
        dlg->Grid().VideoWindow(0)->OnCommand(CDlgVideoOutput::kCmdLocalSetup);
      else if (c.opens)
        menu_item->trigger();
      else
        continue;  // the greyed item does nothing
      QApplication::processEvents();
      EXPECT_EQ(opened, c.opens) << "way " << way;
      EXPECT_EQ(tabs, c.tabs);
      if (!c.opens) {
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, En("IDS_NOAUTH"));
        // Emptied so that the next way's refusal is again the only box.
        boxes.seen.clear();
      }
    }
    dlg->OnClose();
  }
}

}  // namespace
}  // namespace palomer::test
