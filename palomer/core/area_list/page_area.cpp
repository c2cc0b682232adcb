#include "core/area_list/page_area.h"

#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/area_list/area_page_host.h"
#include "base_services/data_folder.h"
#include "base_services/data_folder_saves.h"
#include "test_probe/test_probe.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_manager/name_dialogs.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "base_services/lang_texts.h"
#include "core/users/operator_context.h"
#include "core/users/operator_notice.h"
#include "ui/colour_button.h"
#include "ui/message_box.h"
#include "ui/resource_images.h"

using palomer::_FileInfo;

namespace {

const QString kTitle = QStringLiteral("Palomer");
const QString kFileNameError = QStringLiteral("File name error");

}  // namespace

CPageArea::CPageArea(palomer::OperatorContext& context, palomer::DeviceDirectory& directory,
                     palomer::AreaPageHost& host, QWidget* parent)
    : QWidget(parent),
      context_(context),
      directory_(directory),
      host_(host),
      tree_(new CIndexTreeCtrl_A(this)),
      list_(new QTreeWidget(this)),
      save_(new CButtonST(this)),
      delete_(new CButtonST(this)),
      use_(new CButtonST(this)) {
  setObjectName(QStringLiteral("CPageArea"));
  palomer::DeviceLists& lists = directory_.Lists();
  tree_->SetLists(&lists.groups, &lists.channels);
  connect(save_, &QAbstractButton::clicked, this, &CPageArea::OnSave);
  connect(delete_, &QAbstractButton::clicked, this, &CPageArea::OnDelete);
  connect(use_, &QAbstractButton::clicked, this, &CPageArea::OnUse);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClickList(); });
}

CPageArea::~CPageArea() = default;

void CPageArea::OnInitDialog(const QSize& screen) {
  background_.SetPicture(palomer::ui::LoadBitmapResource(kPicture));
  tree_->setGeometry(7, 7, 158, screen.height() - 207);
  tree_->hide();
  const struct {
    CButtonST* button;
    int id, x, picture;
    const char* tip;
  } buttons[] = {{save_, kSave, 7, 103, "IDS_SAVE"}, {delete_, kDelete, 57, 104, "IDS_STRDEL"},
                 {use_, kUse, 107, 102, "IDS_STRUSE"}};
  for (const auto& b : buttons) {
    b.button->SetDlgCtrlID(b.id);
    b.button->setGeometry(b.x, 15, 40, 20);
    b.button->setText(QString());
    b.button->SetDrawBorder(true);
    b.button->SetTooltipText(context_.GetLangText(b.tip), true);
    b.button->SetBitmapResource(b.picture);
    b.button->setFocusPolicy(Qt::NoFocus);
  }
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("ICON"), context_.GetLangText("IDS_NAME_STATIC")});
  list_->header()->setMinimumSectionSize(0);
  list_->setColumnWidth(0, 0);
  list_->setColumnWidth(1, 120);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setGeometry(7, 47, 158, screen.height() - 247);

  palomer::StateFileCheck check;
  entries_ = palomer::LoadGroupList(context_.StateFiles(), PathOf(palomer::kGroupListFile), &check);
  if (!check.whole) {
    const palomer::TextLookup text = palomer::TextsOf(context_);
    const long long recovered = static_cast<long long>(entries_.size());
    palomer::TellOperator(context_, this,
                          palomer::DamagedFileNotice(text, palomer::kGroupListFile, check,
                                                     palomer::FillFormat(text("IDS_MSGGROUPSRECOVERED"), {recovered})));
  }
  list_->clear();
  for (const _FileInfo& e : entries_) AppendRow(QString::fromStdString(e.name));
}

std::string CPageArea::PathOf(const std::string& file) const {
  return palomer::WithSlash(context_.DataFolder()) + file;
}

CButtonST* CPageArea::Button(int id) const {
  switch (id) {
    case kSave: return save_;
    case kDelete: return delete_;
    case kUse: return use_;
    default: return nullptr;
  }
}

QStringList CPageArea::RowNames() const {
  QStringList out;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) out << list_->topLevelItem(i)->text(0);
  return out;
}

bool CPageArea::ButtonsEnabled() const {
  // The page itself is disabled while another tab is shown.
  return save_->isEnabledTo(this) && delete_->isEnabledTo(this) && use_->isEnabledTo(this);
}

void CPageArea::AppendRow(const QString& name) { new QTreeWidgetItem(list_, {name, name}); }

void CPageArea::EnableButtons(bool on) {
  save_->setEnabled(on);
  delete_->setEnabled(on);
  use_->setEnabled(on);
}

palomer::DataFolderSaves::FileSave CPageArea::GroupListSave() const {
  const std::string path = PathOf(palomer::kGroupListFile);
  return {path,
          [&files = context_.StateFiles(), path, entries = entries_](const platform::files::ReplaceTurn& turn,
                                                                      std::string* error) {
            return palomer::SaveGroupList(files, path, entries, error, &turn);
          },
          palomer::FillFormat(palomer::TextsOf(context_)("IDS_WHATGROUPLIST"),
                              {static_cast<long long>(entries_.size())})};
}

void CPageArea::SaveEntries() {
  // Written and flushed off the window's thread; a failure is told when
  // it comes.
  palomer::SaveFileInDataFolder(context_.Saves(), GroupListSave(),
                                [page = QPointer<CPageArea>(this), path = PathOf(palomer::kGroupListFile)](
                                    bool saved, const std::string& error) {
                                  if (!saved && page)
                                    page->group_list_not_saved_.Tell(&page->context_, page, {}, path, error);
                                });
}

void CPageArea::ReportRows() const {
  std::vector<QStringList> rows;
  for (const QString& name : RowNames()) rows.push_back({name});
  palomer::ReportRows(QStringLiteral("area"), rows);
}

void CPageArea::OnSave() {
  CDlgFileName dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  SaveAs(dialog.Name());
}

bool CPageArea::SaveAs(const QString& entered) {
  const std::string name = palomer::ConfigNameOf(entered.toStdString());
  if (!palomer::IsAcceptedConfigName(name)) {
    palomer::ui::MessageBox(this, kFileNameError, QString());
    return false;
  }
  EnableButtons(false);
  host_.RefreshWindowAssignments();
  const std::string path = PathOf(palomer::ConfigFileOf(name));
  // The configuration and grouplist.dat naming it are written and flushed
  // off the window's thread, side by side, and land together or not at
  // all; its row comes once both are written.
  const bool added =
      std::none_of(entries_.begin(), entries_.end(), [&](const _FileInfo& e) { return e.name == name; });
  if (added) entries_.push_back({static_cast<std::int32_t>(entries_.size()), name});
  auto failed = std::make_shared<bool>(false);
  palomer::DataFolderSaves::FileSave configuration{
      path,
      [path, bytes = palomer::SerializeDeviceList(directory_.Lists())](const platform::files::ReplaceTurn& turn,
                                                                        std::string* error) {
        return palomer::SaveDeviceListBytes(path, bytes, error, &turn);
      },
      palomer::FillFormat(palomer::TextsOf(context_)("IDS_WHATCONFIGURATION"), {name})};
  palomer::SaveTogetherInDataFolder(
      context_.Saves(), {std::move(configuration), GroupListSave()},
      [page = QPointer<CPageArea>(this), name, path, added, failed](bool saved, const std::string& error) {
        *failed = !saved;
        if (page) page->ConfigurationSaved(name, path, added, saved, error);
      });
  // False only for a save that failed at once (where the run saves on
  // this thread).
  return !*failed;
}

void CPageArea::ConfigurationSaved(const std::string& name, const std::string& path, bool added, bool saved,
                                   const std::string& error) {
  EnableButtons(true);
  const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const _FileInfo& e) { return e.name == name; });
  if (!saved) {
    // Neither file took the change: the list goes back to what it was.
    if (added && same != entries_.end()) entries_.erase(same);
    configuration_not_saved_.Tell(&context_, this, {}, path, error);
    return;
  }
  const QStringList rows = RowNames();
  last_saved_row_ = static_cast<int>(rows.indexOf(QString::fromStdString(name)));
  if (last_saved_row_ < 0) {
    // Saves given together may end in any order: the row goes where the
    // list has it, after the rows of the entries before it.
    int at = 0;
    for (const _FileInfo& e : entries_) {
      if (e.name == name) break;
      at += rows.contains(QString::fromStdString(e.name));
    }
    const QString text = QString::fromStdString(name);
    list_->insertTopLevelItem(at, new QTreeWidgetItem(QStringList{text, text}));
    last_saved_row_ = at;
  }
  ReportRows();
}

void CPageArea::OnDelete() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  const std::string name = selected.front()->text(0).toStdString();
  delete selected.front();
  const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const _FileInfo& e) { return e.name == name; });
  if (entry != entries_.end()) {
    entries_.erase(entry);
    // Entry names are plain file names of the data folder.
    std::error_code ec;
    std::filesystem::remove(PathOf(palomer::ConfigFileOf(name)), ec);
    SaveEntries();
  }
  ReportRows();
}

void CPageArea::OnUse() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  const QString name = selected.isEmpty() ? QString() : selected.front()->text(0);
  if (!selected.isEmpty()) palomer::ui::MessageBox(this, name, kTitle);
  LoadConfiguration(name);
}

void CPageArea::OnDoubleClickList() {
  QTreeWidgetItem* mark = list_->currentItem();
  if (!mark) {
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    return;
  }
  LoadConfiguration(mark->text(0));
}

bool CPageArea::LoadConfiguration(const QString& name) {
  const std::string entry = name.toStdString();
  if (!palomer::IsAcceptedConfigName(entry)) return false;
  palomer::DeviceLists loaded;
  // A window the file gives no record for shows nothing.
  for (int i = 0; i < palomer::kVideoWindowCount; ++i) loaded.windows[static_cast<std::size_t>(i)] = {i, -1, {}};
  if (!palomer::LoadDeviceList(PathOf(palomer::ConfigFileOf(entry)), &loaded)) return false;

  EnableButtons(false);
  host_.EndSessionsOfLists();
  palomer::DeviceLists& lists = directory_.Lists();
  lists.areas = std::move(loaded.areas);
  lists.devices = std::move(loaded.devices);
  lists.channels = std::move(loaded.channels);
  lists.windows = loaded.windows;
  lists.counters.area = loaded.counters.area;
  lists.counters.device = loaded.counters.device;
  lists.counters.channel = loaded.counters.channel;
  lists.counters.group = -1;
  lists.TieChannelsToDevices();
  // The trees must not keep items of the records just freed.
  directory_.ReloadDeviceTree();
  RefreshTree();
  host_.PostGroupPreview([page = QPointer<CPageArea>(this)] {
    if (!page) return;
    page->EnableButtons(true);
    page->ReportRows();
  });
  return true;
}

void CPageArea::RefreshTree() { tree_->RebuildTree(); }

void CPageArea::paintEvent(QPaintEvent*) { background_.Paint(this); }

void CPageArea::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  palomer::ReportShown(QStringLiteral("area"), this,
                       {{"save", save_}, {"delete", delete_}, {"use", use_}, {"list", list_}});
}
