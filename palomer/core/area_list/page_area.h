// CPageArea: the second page of the main window's side panel. It keeps a
// list of named configurations: saving writes the device list and the
// window assignment into a file named after the entry; using an entry
// loads such a file in place of the current lists and restarts the video
// windows with its assignment. The entries are kept in grouplist.dat. The
// page also holds the user groups' tree, hidden.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "base_services/data_folder_saves.h"
#include "core/area_list/config_files.h"
#include "core/side_panel/side_page_background.h"
#include "core/users/save_failure_notice.h"

class CButtonST;
class CIndexTreeCtrl_A;
class QTreeWidget;

namespace palomer {
class AreaPageHost;
class DeviceDirectory;
class OperatorContext;
}  // namespace palomer

class CPageArea : public QWidget {
  Q_OBJECT

 public:
  enum Id { kTemplate = 170, kTree = 632, kSave = 227, kDelete = 226, kUse = 229, kList = 1414, kPicture = 168 };

  CPageArea(palomer::OperatorContext& context, palomer::DeviceDirectory& directory, palomer::AreaPageHost& host,
            QWidget* parent = nullptr);
  ~CPageArea() override;

  // Places the controls for a screen of `screen` and reads grouplist.dat.
  void OnInitDialog(const QSize& screen);

  // Command 227: asks for a name, then SaveAs.
  void OnSave();
  // Saves the lists under the name the operator entered: a trailing ".dat"
  // is dropped; a name that is no plain file name of its own shows "File
  // name error" and nothing is written. Saving an existing name replaces
  // its file and keeps its row. The file is written off the window's
  // thread where the program can (its row follows once written, and a
  // failure is told then); false when it was refused or failed at once.
  bool SaveAs(const QString& entered);
  // Command 226: removes the selected entry and its file.
  void OnDelete();
  // Command 229: shows the selected entry's name, then loads it.
  void OnUse();
  // Double-click on the list: loads the entry of the selection mark; with
  // none, marks row 0.
  void OnDoubleClickList();
  // Replaces the lists by a configuration file of the data folder and
  // queues the restart of the video windows. False when nothing was loaded
  // (no such entry name or file).
  bool LoadConfiguration(const QString& name);
  // Rebuilds the group tree from the lists.
  void RefreshTree();

  QTreeWidget* List() const { return list_; }
  CIndexTreeCtrl_A* Tree() const { return tree_; }
  CButtonST* Button(int id) const;
  // The names in the list's rows, in order.
  QStringList RowNames() const;
  // Whether buttons 227, 226 and 229 are enabled (off during a save and
  // until a loaded configuration's windows have been restarted).
  bool ButtonsEnabled() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::string PathOf(const std::string& file) const;
  void AppendRow(const QString& name);
  void EnableButtons(bool on);
  // grouplist.dat's save of the entries as they stand.
  palomer::DataFolderSaves::FileSave GroupListSave() const;
  void SaveEntries();
  // What came of saving the configuration `name` at `path`: its row and
  // grouplist.dat once written, else the failure told.
  void ConfigurationSaved(const std::string& name, const std::string& path, bool added, bool saved,
                          const std::string& error);
  void ReportRows() const;

  palomer::OperatorContext& context_;
  palomer::DeviceDirectory& directory_;
  palomer::AreaPageHost& host_;
  CIndexTreeCtrl_A* tree_;
  QTreeWidget* list_;
  CButtonST* save_;
  CButtonST* delete_;
  CButtonST* use_;
  std::vector<palomer::_FileInfo> entries_;
  int last_saved_row_ = -1;
  palomer::SidePageBackgroundCache background_;
  // Saves the operator asked for: each failure is told in a message box.
  // The entries stay listed and go with the next save of the list; a
  // configuration that could not be written gets no entry.
  palomer::SaveFailureNotice group_list_not_saved_{"IDS_MSGFILESAVENEXT"};
  palomer::SaveFailureNotice configuration_not_saved_{nullptr};
};
