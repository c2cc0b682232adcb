// CDlgLocalSetup_Path: the local setup window's path page. The operator
// picks the record, snapshot and download folders and the disk space the
// recycling keeps free; Save checks them, writes config.dat (replaced
// atomically) and hands them to the running program. Changes not saved are
// offered for saving when the operator leaves the page (the window asks).
#pragma once

#include <functional>

#include "base_services/local_paths.h"
#include "core/local_setup/setup_page_base.h"

class QLineEdit;

namespace palomer {

class LocalSetupHost;

class CDlgLocalSetup_Path : public SetupPageBase {
  Q_OBJECT

 public:
  enum Id {
    kTemplate = 247, kRecordEdit = 823, kCaptureEdit = 827, kDownloadEdit = 832, kRecordBrowse = 824,
    kCaptureBrowse = 829, kDownloadBrowse = 833, kReservedEdit = 835, kRecordLabel = 825, kCaptureLabel = 826,
    kDownloadLabel = 831, kReservedLabel = 834, kUnitLabel = 836, kSave = 1, kCancel = 2,
  };
  static constexpr int kMaxFolderChars = 240;
  static constexpr int kMinReservedGb = 10;
  static constexpr int kMaxReservedGb = palomer::kMaxReservedGb;

  CDlgLocalSetup_Path(OperatorContext& op, LocalSetupHost& host, QWidget* parent = nullptr);

  // The folder the operator picks, ending with one '/', or empty when the
  // picker was cancelled.
  QString BrowseFolder();
  void OnBrowse(int edit_id);
  // Checks, writes config.dat and applies the values; true when written.
  bool OnSave();

  // A folder or the reserved space differs from the values in effect.
  bool HasUnsavedChanges() const override;
  bool SaveChanges() override { return OnSave(); }
  // Shows the values in effect again.
  void DropChanges() override;

  // Tests answer the folder picker themselves (an empty function shows it).
  using FolderPicker = std::function<QString()>;
  static void SetFolderPicker(FolderPicker picker);

 private:
  QLineEdit* Edit(int id) const;
  bool Validate();
  void ShowValuesInEffect();

  LocalSetupHost& host_;
};

}  // namespace palomer
