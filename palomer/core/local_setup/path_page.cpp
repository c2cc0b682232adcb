/*
 * Lets the operator pick the three storage folders and the disk reserve, and carries them from the
 * edit boxes into the local paths block that the host owns. The boxes are filled from that block,
 * and the same block is the yardstick for unsaved changes. A save runs in a fixed order: check
 * every box, put the folders into the block, then queue the write of config.dat from a copy. The
 * reserve takes another path from the folders: it reaches the block, and the disk recycling
 * restarts, only after the write has succeeded.
 */
#include "core/local_setup/path_page.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <cstring>
#include <memory>

#include "base_services/data_folder_saves.h"
#include "base_services/local_paths.h"
#include "core/local_setup/local_setup_host.h"
#include "core/local_setup/text_fill.h"
#include "core/users/operator_context.h"
#include "ui/message_box.h"

namespace palomer {
namespace {

const QString kCaption = QStringLiteral("Palomer");
// One picker for all pages of the process; while it is empty, BrowseFolder opens Qt's own folder
// dialog.
CDlgLocalSetup_Path::FolderPicker g_picker;

// A folder fits its field when it has at most 240 characters and its bytes
// leave room for the terminating zero (a cut path would name another folder).
bool FolderFits(const QString& folder) {
  // Both limits are needed because characters and UTF-8 bytes differ: 240 ASCII characters take
  // 240 bytes and fit the 260-byte field, while 100 characters of three bytes each take 300 and
  // are refused.
  return folder.size() <= CDlgLocalSetup_Path::kMaxFolderChars &&
         folder.toUtf8().size() < static_cast<qsizetype>(sizeof(LocalPathConfig::record));
}

// The length search stops at the field's end, so a field filled without a terminating zero is not
// read past its 260 bytes.
QString FieldText(const char (&field)[260]) {
  return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, sizeof field)));
}

// The caller must have checked the folder with FolderFits, as the copy has no bound of its own.
// Zeroing the whole field first supplies the terminator and leaves no tail of a longer earlier
// path.
void SetField(char (&field)[260], const QString& folder) {
  const QByteArray bytes = folder.toUtf8();
  std::memset(field, 0, sizeof field);
  std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

void CDlgLocalSetup_Path::SetFolderPicker(FolderPicker picker) { g_picker = std::move(picker); }

CDlgLocalSetup_Path::CDlgLocalSetup_Path(OperatorContext& op, LocalSetupHost& host, QWidget* parent)
    : SetupPageBase(op, parent), host_(host) {
  setWindowTitle(Text("IDS_TEXT_LOCALSETUP_TITLE"));
  struct Row {
    int label, edit, browse;
    const char* key;
  };
  const Row rows[] = {
      {kRecordLabel, kRecordEdit, kRecordBrowse, "IDS_STATIC_LOCALSETUP_RECORD_PATH"},
      {kCaptureLabel, kCaptureEdit, kCaptureBrowse, "IDS_STATIC_LOCALSETUP_CAPTURE_PATH"},
      {kDownloadLabel, kDownloadEdit, kDownloadBrowse, "IDS_STATIC_LOCALSETUP_FILE_PATH"},
  };
  // Each row takes 70 pixels, so the rows start at 30, 100 and 170 and the reserve below them at
  // 240.
  int y = 30;
  for (const Row& r : rows) {
    AddKeyLabel(r.label, r.key, QRect(30, y, 420, 22));
    auto* edit = new QLineEdit(this);
    Number(edit, r.edit);
    // Typing is shut off, so a folder changed by the operator comes through BrowseFolder and
    // carries its closing '/'.
    edit->setReadOnly(true);
    edit->setGeometry(30, y + 26, 420, 24);
    QPushButton* browse = AddButton(r.browse, "IDS_STR_BROWSE", QRect(460, y + 26, 90, 24));
    // The number is copied for the click handler, because `r` refers to a local array that is gone
    // when the click comes.
    const int edit_id = r.edit;
    connect(browse, &QPushButton::clicked, this, [this, edit_id] { OnBrowse(edit_id); });
    y += 70;
  }
  AddKeyLabel(kReservedLabel, "IDS_RESERVEDISKSPACE", QRect(30, y, 420, 22));
  auto* reserved = new QLineEdit(this);
  Number(reserved, kReservedEdit);
  // Nine digits at most keep the number within an int (999999999 is below 2147483647). An empty
  // box passes here as well; Validate refuses it, along with numbers out of range.
  reserved->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), reserved));
  reserved->setGeometry(30, y + 26, 120, 24);
  reserved->setToolTip(Text("IDS_RESERVEDISKSPACE_TIP"));
  AddLabel(kUnitLabel, QStringLiteral("G"), QRect(156, y + 26, 20, 24));
  QPushButton* save = AddButton(kSave, "IDS_SAVE", QRect(460, y + 80, 90, 26));
  connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
  AddButton(kCancel, "IDS_CANCEL", QRect(360, y + 80, 90, 26))->hide();
  // Needs the four edit boxes created above, since it writes to them without a null check.
  ShowValuesInEffect();
}

void CDlgLocalSetup_Path::ShowValuesInEffect() {
  const LocalPathConfig& block = host_.LocalPaths();
  Edit(kRecordEdit)->setText(FieldText(block.record));
  Edit(kCaptureEdit)->setText(FieldText(block.capture));
  Edit(kDownloadEdit)->setText(FieldText(block.download));
  Edit(kReservedEdit)->setText(QString::number(block.reserved_gb));
}

bool CDlgLocalSetup_Path::HasUnsavedChanges() const {
  const LocalPathConfig& block = host_.LocalPaths();
  bool number = false;
  // An empty box fails the conversion and so counts as a change.
  const int reserved = Edit(kReservedEdit)->text().toInt(&number);
  return Edit(kRecordEdit)->text() != FieldText(block.record) ||
         Edit(kCaptureEdit)->text() != FieldText(block.capture) ||
         Edit(kDownloadEdit)->text() != FieldText(block.download) || !number || reserved != block.reserved_gb;
}

void CDlgLocalSetup_Path::DropChanges() { ShowValuesInEffect(); }

QLineEdit* CDlgLocalSetup_Path::Edit(int id) const { return ControlAs<QLineEdit>(id); }

QString CDlgLocalSetup_Path::BrowseFolder() {
  QString folder = g_picker ? g_picker() : QFileDialog::getExistingDirectory(nullptr, QString());
  // A cancelled pick stays empty and gets no '/', so OnBrowse can tell it from a folder.
  if (folder.isEmpty()) return {};
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  // The loop above strips repeated slashes but keeps the last character, so "/data/rec//" and
  // "/data/rec" both end as "/data/rec/", and the root "/" stays "/".
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

void CDlgLocalSetup_Path::OnBrowse(int edit_id) {
  const QString folder = BrowseFolder();
  if (QLineEdit* edit = Edit(edit_id); edit && !folder.isEmpty()) edit->setText(folder);
}

// Stops at the first box that fails, tells why and moves the focus there, so the operator gets one
// message at a time. It changes no value, which lets OnSave give up without undoing anything.
bool CDlgLocalSetup_Path::Validate() {
  for (int id : {kRecordEdit, kCaptureEdit, kDownloadEdit}) {
    const QString folder = Edit(id)->text();
    // What config.dat could not hold, or would be read back as damaged.
    const char* refused = nullptr;
    // This check is what makes the unbounded copy in SetField fit its field.
    if (!FolderFits(folder))
      refused = "IDS_MSGFOLDERTOOLONG";
    else if (!IsStorableFolder(folder.toUtf8().toStdString()))
      refused = "IDS_MSGFOLDERNOTFULLPATH";
    if (refused) {
      ui::MessageBox(this, Text(refused), kCaption, ui::kMbOk, ui::kIconWarning);
      Edit(id)->setFocus();
      return false;
    }
  }
  bool number = false;
  const int reserved = Edit(kReservedEdit)->text().toInt(&number);
  if (!number || reserved < kMinReservedGb || reserved > kMaxReservedGb) {
    ui::MessageBox(this, Text("IDS_MSGRESERVEDRANGE"), kCaption, ui::kMbOk,
                   ui::kIconWarning);
    Edit(kReservedEdit)->setFocus();
    return false;
  }
  return true;
}

bool CDlgLocalSetup_Path::OnSave() {
  // Must come before the block is touched: the folders go into the running program right below.
  if (!Validate()) return false;
  LocalPathConfig& block = host_.LocalPaths();
  // The folders apply for the run even when the file cannot be written.
  SetField(block.record, Edit(kRecordEdit)->text());
  SetField(block.capture, Edit(kCaptureEdit)->text());
  SetField(block.download, Edit(kDownloadEdit)->text());
  // The copy already has the new folders but still the old reserve. With 20 in effect and 50
  // typed, `next` takes 50 to the file while the block stays at 20 until the write is reported.
  LocalPathConfig next = block;
  const int reserved = Edit(kReservedEdit)->text().toInt();
  const bool reserve_changed = reserved != 0 && reserved != block.reserved_gb;
  if (reserve_changed) next.reserved_gb = reserved;
  // Written and flushed off the window's thread; what came of it is told
  // when it comes (over the page while it is open), and a new reserved
  // space applies once it is written.
  auto failed = std::make_shared<bool>(false);
  const std::string path = op_.DataFolder() + "config.dat";
  // The task and the report may run after this method has returned, so path and values are
  // captured by copy, the page through a QPointer and the result flag through a shared pointer.
  // The host and the state files are held by reference and must outlive a pending save.
  SaveFileInDataFolder(
      op_.Saves(),
      {path,
       [&files = op_.StateFiles(), path, next](const platform::files::ReplaceTurn& turn, std::string* error) {
         return SaveLocalPaths(files, path, next, error, &turn);
       },
       Text("IDS_WHATCONFIGDAT").toStdString()},
      [page = QPointer<CDlgLocalSetup_Path>(this), &host = host_, failed, reserved, reserve_changed,
       not_saved = Text("IDS_MSGCONFIGNOTSAVED"), saved_text = Text("IDS_MSGSAVESUCCESS")](bool saved,
                                                                                           const std::string& error) {
        *failed = !saved;
        if (!saved) {
          ui::MessageBox(page, FillFirstPlaceholder(not_saved, QString::fromStdString(error)), kCaption, ui::kMbOk,
                         ui::kIconWarning);
          return;
        }
        // A failed write has returned above, so the old reserve stays in effect. The change goes
        // through the host and not the page, so it also applies once the page is closed.
        if (reserve_changed) {
          host.LocalPaths().reserved_gb = reserved;
          // Called after the block holds the new number, so the restart does not run ahead of it.
          host.RestartDiskRecycling();
        }
        ui::MessageBox(page, saved_text, kCaption);
      });
  // False only for a save that failed at once (where the run saves on
  // this thread).
  return !*failed;
}

}  // namespace palomer
