// The map editor in the main window: the scene tree's menu, adding,
// changing and deleting scenes with their refusals, placing channels by a
// drop from the device tree, moving and removing marks, and what reaches
// the database when the editor closes and when the program ends and comes
// back, and what the operator is told when the database refuses it.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base_services/database_writer.h"
#include "base_services/ado_interface.h"
#include "base_services/state_file_notice.h"
#include "core/alarms/notice_dlg.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/emap/display_map.h"
#include "core/emap/dlg_edit_emap.h"
#include "core/emap/edit_map.h"
#include "core/emap/emap_dialogs.h"
#include "core/emap/emap_show_main.h"
#include "core/emap/map_video_window.h"
#include "core/emap/scene_tree.h"
#include "core/emap/emap_services.h"
#include "frame/main_window/main_window.h"
#include "frame/main_window/top_level_windows.h"
#include "core/users/app_context.h"
#include "emap_fixture.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "ui/menu_resources.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

class EMapEditor : public EMapTest {
 protected:
  void TearDown() override {
    editor_.reset();
    EMapTest::TearDown();
  }
  DlgEditEMap* OpenEditor() {
    editor_ = std::make_unique<DlgEditEMap>(
        EMapHosts{dlg_->Operator(), dlg_->Directory(), dlg_->Sessions(), dlg_->Launcher(), dlg_->Map()}, nullptr);
    editor_->show();
    QTest::qWait(20);
    return editor_.get();
  }
  CIndexTreeCtrl_E* Tree() { return editor_->SceneTree(); }
  QPoint ItemPoint(QTreeWidgetItem* item) {
    Tree()->scrollToItem(item);
    return Tree()->viewport()->mapToGlobal(Tree()->visualItemRect(item).center());
  }
  // The enabled state of each item of the menu at a point ("1" enabled), and its commands.
  std::string MenuState(QMenu* menu) {
    std::string s;
    for (QAction* a : menu->actions()) s += a->isEnabled() ? '1' : '0';
    return s;
  }
  std::vector<int> Commands(QMenu* menu) {
    std::vector<int> out;
    for (QAction* a : menu->actions()) out.push_back(ui::MenuItemId(a));
    return out;
  }
  // Runs a scene dialog command, filling the dialog as `fill` says; the
  // dialog is confirmed, and cancelled when it stays open.
  void RunSceneDialog(const std::function<void()>& command, const QString& name, const std::string& path) {
    OnModal([](QWidget* w) { return dynamic_cast<SceneFieldsDialog*>(w) != nullptr; },
            [&](QWidget* w) {
              auto* d = dynamic_cast<SceneFieldsDialog*>(w);
              d->NameEdit()->setText(name);
              d->RemarkEdit()->setText(QStringLiteral("remark"));
              d->PathEdit()->setEnabled(true);
              d->PathEdit()->setText(QString::fromStdString(path));
              d->OnOK();
              if (d->isVisible()) d->reject();
            });
    command();
  }
  std::vector<std::string> SceneNames() {
    std::vector<std::string> out;
    for (const auto& s : Index().scenes) out.push_back(s->NAME);
    return out;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& r : messages_.seen) out.push_back(r.text.toStdString());
    messages_.seen.clear();
    return out;
  }
  // Drops a device tree channel on the map at a point of its view.
  int Drop(int channel_key, QPoint at_view) {
    CIndexTreeCtrl_D* devices = editor_->DeviceTree();
    devices->SetCurrentActionItem(devices->FindItem(kItemChannel, channel_key));
    const QPoint screen = editor_->Map()->viewport()->mapToGlobal(at_view);
    return editor_->OnTreeDrop(DeviceTreeBase::PackDropPoint(screen), kItemChannel);
  }
  void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // Runs the editor as the program does (modal, from the main window's map
  // services, on a copy of nothing: it edits the program's index), with
  // `edit` working in it before the operator closes it.
  void EditInProgram(const std::function<void()>& edit) {
    OnModal([](QWidget* w) { return dynamic_cast<DlgEditEMap*>(w) != nullptr; },
            [&](QWidget* w) {
              editor_.reset(dynamic_cast<DlgEditEMap*>(w));
              edit();
              editor_.release()->reject();
            });
    dlg_->Map().OnEditEMap();
    FinishSaves();
  }
  // The rows of both tables as another program finds them in the file.
  std::string TablesOnDisk() {
    std::string out;
    EXPECT_EQ(RunCommand({"sqlite3", folders_.data + "MapDB.db",
                          R"(SELECT "KEY", "TYPE", "INDEX_KEY", "NAME", length("BMP_OLE") FROM "SceneInfo" ORDER BY rowid;
                             SELECT "KEY", "INDEX_KEY", "CHNL_KEY", "X_POS", "Y_POS", "NAME" FROM "EmapChnlInfo" ORDER BY rowid;)"},
                         &out),
              0)
        << out;
    return out;
  }
  // The same rows as the index holds them.
  std::string TablesOfIndex() {
    std::string out;
    for (const auto& s : Index().scenes)
      out += std::to_string(s->KEY) + "|" + std::to_string(s->TYPE) + "|" + std::to_string(s->INDEX_KEY) + "|" +
             s->NAME + "|" + std::to_string(PictureLength(s->picture)) + "\n";
    for (const auto& m : Index().marks)
      out += std::to_string(m->KEY) + "|" + std::to_string(m->INDEX_KEY) + "|" + std::to_string(m->CHNL_KEY) + "|" +
             std::to_string(m->X_POS) + "|" + std::to_string(m->Y_POS) + "|" + m->NAME + "\n";
    return out;
  }

  std::unique_ptr<DlgEditEMap> editor_;
};

TEST_F(EMapEditor, TheSceneMenuDependsOnWhatIsUnderThePointer) {
  OpenMainWindow();
  OpenEditor();
  // An empty tree offers only "add scene".
  QMenu* menu = editor_->PrepareSceneMenu(Tree()->viewport()->mapToGlobal(QPoint(10, 10)));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Commands(menu), (std::vector<int>{895, 896, 897, 898}));
  EXPECT_EQ(MenuState(menu), "1000");
  EXPECT_EQ(menu->actions()[0]->text(), En("IDS_MENU_EMAP_SCENE_ADD"));
  editor_.reset();

  _SceneInfo* top = AddScene("Top", nullptr, 200, 100);
  AddScene("Child", top, 200, 100);
  AddMark(top, 7, 1, 1, "Mark");
  OpenEditor();
  QTreeWidgetItem* root = Tree()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  struct Case {
    QTreeWidgetItem* item;
    std::vector<int> commands;
    const char* state;
  };
  for (const Case& c : {Case{root, {895, 896, 897, 898}, "1111"}, Case{root->child(0), {895, 896, 897, 898}, "0111"},
                        Case{root->child(1), {900, 901}, "11"}}) {
    SCOPED_TRACE(c.item->text(0).toStdString());
    menu = editor_->PrepareSceneMenu(ItemPoint(c.item));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Tree()->currentItem(), c.item);
    EXPECT_EQ(Commands(menu), c.commands);
    EXPECT_EQ(MenuState(menu), c.state);
  }
  // Below the last item there is no menu.
  const QRect last = Tree()->visualItemRect(root->child(1));
  EXPECT_EQ(editor_->PrepareSceneMenu(Tree()->viewport()->mapToGlobal(QPoint(5, last.bottom() + 40))), nullptr);
}

TEST_F(EMapEditor, ScenesAreAddedChangedAndDeletedAndRefusalsChangeNothing) {
  OpenMainWindow();
  OpenEditor();
  const std::string bmp = pictures_ + "plan.bmp";
  const auto bytes = MakeBmp(bmp, 640, 480);
  // Refusals: no name, a missing file, a file that is not a BMP, a cut BMP.
  const std::string text = pictures_ + "notes.bmp";
  std::ofstream(text) << "not a picture";
  const std::string cut = pictures_ + "cut.bmp";
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 1000);
  struct Refusal {
    QString name;
    std::string path;
    const char* says;
  };
  for (const Refusal& r : {Refusal{"", bmp, "IDS_SCENENAME"}, Refusal{"A", pictures_ + "missing.bmp", "IDS_BMPFILE"},
                           Refusal{"A", text, "IDS_BMPFILE"}, Refusal{"A", cut, "IDS_BMPFILE"}}) {
    SCOPED_TRACE(r.path);
    RunSceneDialog([&] { editor_->OnAddScene(); }, r.name, r.path);
    EXPECT_EQ(Messages(), std::vector<std::string>{En(r.says).toStdString()});
    EXPECT_TRUE(Index().scenes.empty());
  }
  editor_->OnAddChildScene();
  EXPECT_EQ(Messages(), std::vector<std::string>{En("IDS_SELECTSCENE").toStdString()});

  // The first scene of an empty database gets key 0.
  RunSceneDialog([&] { editor_->OnAddScene(); }, QStringLiteral("Plan"), bmp);
  ASSERT_EQ(Index().scenes.size(), 1u);
  _SceneInfo* plan = Index().scenes[0].get();
  EXPECT_EQ(plan->KEY, 0);
  EXPECT_EQ(plan->TYPE, 0);
  EXPECT_EQ(plan->picture, bytes);
  EXPECT_STREQ(plan->REMARK, "remark");
  ASSERT_EQ(Tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* root = Tree()->topLevelItem(0);
  Tree()->setCurrentItem(root);
  EXPECT_EQ(editor_->Map()->ShownScene(), plan);

  // A child scene below the selected scene; a long name is cut to 31 bytes.
  RunSceneDialog([&] { editor_->OnAddChildScene(); }, QString(40, QChar(0x00E9)), bmp);
  ASSERT_EQ(Index().scenes.size(), 2u);
  _SceneInfo* child = Index().scenes[1].get();
  EXPECT_EQ(child->KEY, 1);
  EXPECT_EQ(child->TYPE, 1);
  EXPECT_EQ(child->INDEX_KEY, 0);
  EXPECT_EQ(std::string(child->NAME), QString(15, QChar(0x00E9)).toStdString());
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(SceneTreeBase::SceneOf(root->child(0)), child);

  // Changing a scene: name and picture; a bad picture keeps the old one.
  const std::string other = pictures_ + "other.bmp";
  const auto other_bytes = MakeBmp(other, 320, 200, "green");
  Tree()->setCurrentItem(root);
  RunSceneDialog([&] { editor_->OnModifyScene(); }, QStringLiteral("Plan 2"), text);
  EXPECT_EQ(Messages(), std::vector<std::string>{En("IDS_BMPFILE").toStdString()});
  EXPECT_STREQ(plan->NAME, "Plan");
  RunSceneDialog([&] { editor_->OnModifyScene(); }, QStringLiteral("Plan 2"), other);
  EXPECT_STREQ(plan->NAME, "Plan 2");
  EXPECT_EQ(plan->picture, other_bytes);
  EXPECT_EQ(root->text(0), QStringLiteral("Plan 2"));

  // Deleting asks first; Cancel keeps the scene.
  messages_.answers.push_back(ui::kIdCancel);
  editor_->OnDeleteScene();
  EXPECT_EQ(Messages(), std::vector<std::string>{En("IDS_SUREDELETESCENE").toStdString()});
  EXPECT_EQ(Index().scenes.size(), 2u);
  // OK removes the scene with its child; the map is empty.
  editor_->OnDeleteScene();
  EXPECT_TRUE(Index().scenes.empty());
  EXPECT_EQ(Tree()->topLevelItemCount(), 0);
  EXPECT_EQ(editor_->Map()->ShownScene(), nullptr);
  EXPECT_FALSE(editor_->Map()->HasPicture());
  // Keys are not given again in the run.
  RunSceneDialog([&] { editor_->OnAddScene(); }, QStringLiteral("Again"), bmp);
  ASSERT_EQ(Index().scenes.size(), 1u);
  EXPECT_EQ(Index().scenes[0]->KEY, 2);
}

TEST_F(EMapEditor, ChannelsDroppedOnTheMapBecomeMarksThatMoveWithinThePicture) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* top = AddScene("Top", nullptr, 2000, 1500);
  _SceneInfo* child = AddScene("Child", top, 300, 200);
  OpenEditor();
  QTreeWidgetItem* root = Tree()->topLevelItem(0);
  Tree()->setCurrentItem(root);
  ASSERT_EQ(editor_->Map()->ShownScene(), top);
  editor_->Map()->horizontalScrollBar()->setValue(100);
  editor_->Map()->verticalScrollBar()->setValue(50);
  ASSERT_EQ(editor_->Map()->ScrollPosition(), QPoint(100, 50));

  EXPECT_EQ(Drop(DvrChannelKey(0), QPoint(40, 30)), 0);
  ASSERT_EQ(Index().marks.size(), 1u);
  _EmapChnlInfo* m0 = Index().marks[0].get();
  EXPECT_EQ(m0->X_POS, 140);
  EXPECT_EQ(m0->Y_POS, 80);
  EXPECT_EQ(m0->KEY, 0);
  EXPECT_EQ(m0->INDEX_KEY, top->KEY);
  EXPECT_EQ(m0->CHNL_KEY, DvrChannelKey(0));
  EXPECT_STREQ(m0->NAME, "DVR(127.0.0.1)_Ch01");
  EXPECT_EQ(Index().videos.size(), 1u);
  MapMarkWindow* w0 = editor_->Map()->MarkWindowOf(m0);
  ASSERT_NE(w0, nullptr);
  EXPECT_EQ(w0->mapTo(editor_->Map()->viewport(), QPoint(0, 0)), QPoint(40, 30));
  EXPECT_EQ(SceneTreeBase::MarkOf(root->child(1)), m0);

  // A placed channel is refused, on this scene or another.
  EXPECT_EQ(Drop(DvrChannelKey(0), QPoint(80, 80)), -1);
  EXPECT_EQ(Messages(), std::vector<std::string>{En("IDS_EXISTCHANEL").toStdString()});
  EXPECT_EQ(Index().marks.size(), 1u);
  // Outside the map nothing happens.
  CIndexTreeCtrl_D* devices = editor_->DeviceTree();
  devices->SetCurrentActionItem(devices->FindItem(kItemChannel, DvrChannelKey(1)));
  EXPECT_EQ(editor_->OnTreeDrop(DeviceTreeBase::PackDropPoint(Tree()->mapToGlobal(QPoint(5, 5))), kItemChannel), 0);
  EXPECT_EQ(Index().marks.size(), 1u);

  // With a mark item selected the channel goes on that mark's scene.
  Tree()->setCurrentItem(root->child(1));
  EXPECT_EQ(Drop(DvrChannelKey(1), QPoint(300, 200)), 0);
  ASSERT_EQ(Index().marks.size(), 2u);
  _EmapChnlInfo* m1 = Index().marks[1].get();
  EXPECT_EQ(m1->INDEX_KEY, top->KEY);
  EXPECT_EQ(editor_->Map()->SelectedIndex(), 0);
  EXPECT_TRUE(editor_->Map()->MarkWindowOf(m0)->IsHighlighted());

  // Dragging a mark moves it in picture coordinates; it cannot leave the picture.
  MapMarkWindow* w1 = editor_->Map()->MarkWindowOf(m1);
  SendMouse(w1, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
  EXPECT_TRUE(w1->IsHighlighted());
  EXPECT_EQ(SceneTreeBase::MarkOf(Tree()->currentItem()), m1);
  SendMouse(w1, QEvent::MouseMove, QPoint(32, 22), Qt::LeftButton);
  EXPECT_EQ(m1->X_POS, 400 + 30);
  EXPECT_EQ(m1->Y_POS, 250 + 20);
  SendMouse(w1, QEvent::MouseMove, QPoint(2 - 500, 2), Qt::LeftButton);
  EXPECT_EQ(m1->X_POS, 430);
  SendMouse(w1, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::NoButton);
  SendMouse(w1, QEvent::MouseMove, QPoint(12, 2), Qt::NoButton);
  EXPECT_EQ(m1->X_POS, 430);  // no drag after the release

  // The child scene gets its own mark.
  Tree()->setCurrentItem(root->child(0));
  ASSERT_EQ(editor_->Map()->ShownScene(), child);
  EXPECT_EQ(Drop(DvrChannelKey(2), QPoint(10, 10)), 0);
  EXPECT_EQ(Index().marks[2]->INDEX_KEY, child->KEY);
  EXPECT_EQ(editor_->Map()->MarkWindows().size(), 1u);

  // Changing a mark: its name and remark.
  Tree()->setCurrentItem(root->child(1));
  OnModal([](QWidget* w) { return dynamic_cast<DlgEmapModifyChnl*>(w) != nullptr; },
          [](QWidget* w) {
            auto* d = dynamic_cast<DlgEmapModifyChnl*>(w);
            d->NameEdit()->setText(QStringLiteral("Gate"));
            d->RemarkEdit()->setText(QStringLiteral("north"));
            d->OnOK();
          });
  editor_->OnModifyChannel();
  EXPECT_STREQ(m0->NAME, "Gate");
  EXPECT_STREQ(m0->REMARK, "north");
  EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Gate"));
}

TEST_F(EMapEditor, RemovingAMarkClosesItsVideoWindowAndTheDisplayFollowsTheEditor) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* top = AddScene("Top");
  _SceneInfo* gone = AddScene("Gone");
  _EmapChnlInfo* gate = AddMark(top, DvrChannelKey(1), 300, 200, "Gate");
  AddMark(gone, DvrChannelKey(2), 30, 20, "Kept away");
  ShowDisplay();
  Display()->OpenMapVideo(gate);
  CVideo* w = VideoOf(gate);
  ASSERT_TRUE(WaitForMapPictures(w));

  // As the main window does before its editor runs.
  Display()->Detach();
  OpenEditor();
  QTreeWidgetItem* root = Tree()->topLevelItem(0);
  Tree()->setCurrentItem(root->child(0));
  ASSERT_EQ(SceneTreeBase::MarkOf(Tree()->currentItem()), gate);
  editor_->OnRemoveChannel();
  EXPECT_EQ(Messages(), std::vector<std::string>{En("IDS_SUREDELETECHANEL").toStdString()});
  EXPECT_EQ(Index().marks.size(), 1u);
  EXPECT_EQ(Index().videos.size(), 1u);
  EXPECT_TRUE(editor_->Map()->MarkWindows().empty());
  EXPECT_TRUE(dvr_->WaitUntil([&] { return dvr_->RunningStreams() == 0; }, 15s));

  // A deleted scene is gone from the display once the editor closes.
  Tree()->setCurrentItem(Tree()->topLevelItem(1));
  editor_->OnDeleteScene();
  EXPECT_TRUE(Index().marks.empty());
  editor_.reset();
  OnModal([](QWidget* w) { return dynamic_cast<DlgEditEMap*>(w) != nullptr; },
          [](QWidget* w) { dynamic_cast<DlgEditEMap*>(w)->reject(); });
  dlg_->Map().OnEditEMap();
  ASSERT_EQ(Display()->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(SceneTreeBase::SceneOf(Display()->Tree()->topLevelItem(0)), top);
  EXPECT_TRUE(Display()->Map()->MarkWindows().empty());
}

TEST_F(EMapEditor, TheMapIsSavedAtExitAndComesBackAfterARestart) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* top = AddScene("Top", nullptr, 300, 200);
  _SceneInfo* child = AddScene("Child", top, 100, 80);
  AddMark(top, DvrChannelKey(0), 10, 20, "A");
  AddMark(child, DvrChannelKey(1), 30, 40, "B");
  AddMark(top, DvrChannelKey(2), 50, 60, "C");
  // A damaged picture that claims fewer bytes than it holds is stored as claimed.
  top->picture.resize(top->picture.size() + 500, 0xAB);
  const std::size_t claimed = PictureLength(top->picture);
  dlg_->OnClose();
  dlg_.reset();
  app_.reset();

  EXPECT_EQ(TablesOnDisk(), "0|0|0|Top|" + std::to_string(claimed) + "\n1|1|0|Child|" + std::to_string(54 + 100 * 80 * 3) +
                     "\n0|0|100|10|20|A\n1|1|101|30|40|B\n2|0|102|50|60|C\n");

  OpenMainWindow();
  ShowDisplay();
  CIndexTreeCtrl_EE* tree = Display()->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("Top"));
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Child"));
  EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("B"));
  EXPECT_EQ(root->child(1)->text(0), QStringLiteral("A"));
  EXPECT_EQ(root->child(2)->text(0), QStringLiteral("C"));
  EXPECT_EQ(Display()->Map()->Picture()->size(), QSize(300, 200));
  EXPECT_EQ(Display()->Map()->MarkWindows().size(), 2u);
  EXPECT_EQ(dlg_->Directory().Lists().counters.scene, 1);
  EXPECT_EQ(dlg_->Directory().Lists().counters.mark, 2);
}


TEST_F(EMapEditor, ClosingTheEditorWritesItsChangesAtOnceInOneTransaction) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  const std::string bmp = pictures_ + "plan.bmp";
  MakeBmp(bmp, 1600, 1200);
  // A scene with two marks, made in the editor and closed: the file holds
  // them while the program runs on, so a crash from here on loses nothing.
  EditInProgram([&] {
    RunSceneDialog([&] { editor_->OnAddScene(); }, QStringLiteral("Plan"), bmp);
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    EXPECT_EQ(Drop(DvrChannelKey(0), QPoint(40, 30)), 0);
    EXPECT_EQ(Drop(DvrChannelKey(1), QPoint(300, 200)), 0);
  });
  ASSERT_EQ(Index().marks.size(), 2u);
  EXPECT_EQ(TablesOnDisk(), "0|0|0|Plan|" + std::to_string(54 + 1600 * 1200 * 3) + "\n0|0|" +
                                std::to_string(DvrChannelKey(0)) + "|40|30|DVR(127.0.0.1)_Ch01\n1|0|" +
                                std::to_string(DvrChannelKey(1)) + "|300|200|DVR(127.0.0.1)_Ch02\n");

  // A mark moved by dragging it is a change too.
  EditInProgram([&] {
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    MapMarkWindow* w = editor_->Map()->MarkWindowOf(Index().marks[1].get());
    EXPECT_NE(w, nullptr);
    if (!w) return;
    SendMouse(w, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    SendMouse(w, QEvent::MouseMove, QPoint(32, 22), Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(32, 22), Qt::NoButton);
  });
  EXPECT_EQ(Index().marks[1]->X_POS, 330);
  EXPECT_EQ(TablesOnDisk(), TablesOfIndex());

  // A renamed scene and a third mark whose row the database refuses: both
  // tables keep what they held, the scene's name too.
  const std::string before = TablesOnDisk();
  QSqlQuery q(dlg_->App().Database()->GetConnection());
  ASSERT_TRUE(q.exec(R"(CREATE TRIGGER no_third_mark BEFORE INSERT ON "EmapChnlInfo" WHEN NEW."KEY" = 2
                        BEGIN SELECT RAISE(ABORT, 'refused'); END)"));
  EditInProgram([&] {
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    RunSceneDialog([&] { editor_->OnModifyScene(); }, QStringLiteral("Plan 2"), std::string());
    EXPECT_EQ(Drop(DvrChannelKey(2), QPoint(500, 400)), 0);
  });
  ASSERT_EQ(Index().marks.size(), 3u);
  EXPECT_STREQ(Index().scenes[0]->NAME, "Plan 2");
  EXPECT_EQ(TablesOnDisk(), before);
  // Once the database takes them again, the next close writes what is still
  // unsaved, though nothing changed in between.
  ASSERT_TRUE(q.exec(R"(DROP TRIGGER no_third_mark)"));
  EditInProgram([] {});
  EXPECT_EQ(TablesOnDisk(), TablesOfIndex());
  EXPECT_NE(TablesOnDisk().find("|Plan 2|"), std::string::npos);
}

// Map tables the database refuses (read-only, full, a rule of its own) are
// told with the database file and the database's reason: a message box the
// first time, the notice window and log.txt each time, at the close of the
// editor and at exit alike; the next close of the editor saves them once
// the database takes them again. The exit saves only what the editor
// could not: tables that hold the index are not written again.
TEST_F(EMapEditor, TablesTheDatabaseRefusesAreToldWithTheFileAndWhyAndSavedAtTheNextChance) {
  WriteDeviceList("Area");
  OpenMainWindow();
  const std::string bmp = pictures_ + "plan.bmp";
  MakeBmp(bmp, 1600, 1200);
  QSqlQuery q(dlg_->App().Database()->GetConnection());
  const std::string db = FullPath(folders_.data + "MapDB.db");
  const std::string retry = En("IDS_MSGMAPSAVERETRY").toStdString();
  const auto told = [&](const std::string& reason) {
    return "The file " + db + " could not be saved: " + reason + ".\n" + retry;
  };
  const auto noticed = [&](const std::string& reason) {
    std::string line = told(reason);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
  };
  const auto logged = [&](const std::string& reason) {
    int n = 0;
    for (const std::string& l : LogLines()) n += l.find("[" + noticed(reason) + "]") != std::string::npos;
    return n;
  };
  const auto notices = [&] {
    std::vector<std::string> out;
    if (CDlgNotice* notice = dlg_->NoticeWindow())
      for (const QString& line : notice->Lines()) out.push_back(line.toStdString());
    return out;
  };
  const std::string read_only = "attempt to write a readonly database";
  const std::string full = "database or disk is full";
  const std::string refused = "refused";

  // The map's saves go through the database writer's own connection: what
  // holds them back is set there.
  const auto on_the_writer = [&](const char* sql) {
    ASSERT_NE(app_->DatabaseWrites(), nullptr);
    bool done = false;
    app_->DatabaseWrites()->Post([sql](CADOInterface& db, std::string*) {
      return QSqlQuery(db.GetConnection()).exec(QString::fromLatin1(sql));
    }, [&](bool ok, const std::string&) { done = ok; });
    FinishSaves();
    ASSERT_TRUE(done) << sql;
  };

  // A database that takes no writes: the first failure is a message box.
  ASSERT_NO_FATAL_FAILURE(on_the_writer("PRAGMA query_only = ON"));
  EditInProgram([&] { RunSceneDialog([&] { editor_->OnAddScene(); }, QStringLiteral("Plan"), bmp); });
  ASSERT_EQ(Index().scenes.size(), 1u);
  EXPECT_EQ(Messages(), std::vector<std::string>{told(read_only)});
  EXPECT_EQ(notices(), std::vector<std::string>{noticed(read_only)});
  EXPECT_EQ(logged(read_only), 1);
  EXPECT_EQ(TablesOnDisk(), "");

  // A full database at the next close: the notice window and log.txt.
  ASSERT_NO_FATAL_FAILURE(on_the_writer("PRAGMA query_only = OFF"));
  ASSERT_NO_FATAL_FAILURE(on_the_writer("PRAGMA max_page_count = 1"));  // no more pages than it has
  EditInProgram([] {});
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(notices(), (std::vector<std::string>{noticed(read_only), noticed(full)}));
  EXPECT_EQ(logged(full), 1);
  EXPECT_EQ(TablesOnDisk(), "");

  // Room again: the next close saves what waited, though nothing changed.
  ASSERT_NO_FATAL_FAILURE(on_the_writer("PRAGMA max_page_count = 1073741823"));
  EditInProgram([] {});
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(notices().size(), 2u);
  EXPECT_EQ(TablesOnDisk(), TablesOfIndex());

  // A scene renamed where the database refuses it: refused at the editor's
  // close and again at exit, told there too, and the tables keep what they
  // held.
  const std::string before = TablesOnDisk();
  ASSERT_TRUE(q.exec(R"(CREATE TRIGGER no_scene BEFORE UPDATE ON "SceneInfo"
                        BEGIN SELECT RAISE(ABORT, 'refused'); END)"));
  EditInProgram([&] {
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    RunSceneDialog([&] { editor_->OnModifyScene(); }, QStringLiteral("Plan 2"), std::string());
  });
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(notices().size(), 3u);
  EXPECT_EQ(notices().back(), noticed(refused));
  dlg_->OnClose();
  EXPECT_TRUE(Messages().empty());
  // Nothing saves after the exit: no promise of a later save, but that the
  // changes are lost.
  const std::string at_exit = "The file " + db + " could not be saved: " + refused + ". " +
                              En("IDS_MSGFILELOSTATEXIT").toStdString();
  ASSERT_EQ(notices().size(), 4u);
  EXPECT_EQ(notices().back(), at_exit);
  int logged_at_exit = 0;
  for (const std::string& l : LogLines()) logged_at_exit += l.find("[" + at_exit + "]") != std::string::npos;
  EXPECT_EQ(logged_at_exit, 1);
  EXPECT_EQ(TablesOnDisk(), before);
}

}  // namespace
}  // namespace palomer::test

namespace palomer::test {
namespace {

// Screenshots of the whole screen, kept for a person to look at.
std::string Screenshot(const std::string& name) {
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const std::string folder = std::string(dir ? dir : ".") + "/emap";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name;
  std::string out;
  EXPECT_EQ(RunCommand({"import", "-window", "root", path}, &out), 0) << out;
  return path;
}

TEST_F(EMapEditor, ScreenshotsOfTheEditorAndOfTheDisplayWithAPlayingWindow) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* top = AddScene("Ground floor", nullptr, 1400, 1000);
  AddScene("Store room", top, 600, 400);
  AddMark(top, DvrChannelKey(0), 120, 90, "Entrance");
  _EmapChnlInfo* gate = AddMark(top, DvrChannelKey(1), 520, 300, "Gate");
  AddMark(top, DvrChannelKey(2), 260, 420, "Yard");

  OpenEditor();
  QTreeWidgetItem* root = Tree()->topLevelItem(0);
  Tree()->expandAll();
  Tree()->setCurrentItem(root);
  Tree()->setCurrentItem(root->child(2));  // "Gate", highlighted on the map
  ASSERT_TRUE(editor_->Map()->MarkWindowOf(gate)->IsHighlighted());
  QTest::qWait(300);
  const QImage editor(QString::fromStdString(Screenshot("map-editor.png")));
  ASSERT_FALSE(editor.isNull());
  // The highlight frame is green on the screen.
  const QPoint corner = editor_->Map()->MarkWindowOf(gate)->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(editor.pixelColor(corner), QColor(0, 255, 0));
  editor_.reset();

  ShowDisplay();
  Display()->OpenMapVideo(gate);
  CVideo* w = VideoOf(gate);
  ASSERT_TRUE(WaitForMapPictures(w, 10));
  QTest::qWait(300);
  const QImage display(QString::fromStdString(Screenshot("map-display-with-video.png")));
  ASSERT_FALSE(display.isNull());
  // The middle of the video window is lit.
  const QPoint middle = w->mapToGlobal(QPoint(165, 135));
  EXPECT_GT(qGray(display.pixel(middle)), 20);
}

}  // namespace
}  // namespace palomer::test
