// CSettingsDlg: the player's settings window, one tab ("Path") whose page
// edits the capture folder; a hidden row carries the watermark folder,
// checked and stored together with it. Confirm stores both when both are
// existing folders and says so on the page's caption line; the dialog stays
// open until Cancel or its close button.
#pragma once

#include <QLabel>
#include <functional>
#include <map>

#include "owner_tab_ctrl.h"
#include "skin_dialog.h"

class CNoMenuEdit;
class CxSkinButton;
class PlayerFolders;

class CPathPage : public QWidget {
  Q_OBJECT

 public:
  enum : int {
    kIdCaption = -1, kIdCaptureTitle = 1069, kIdCaptureEdit = 1025, kIdCaptureBrowse = 1023,
    kIdWatermarkTitle = 1070, kIdWatermarkEdit = 1026, kIdWatermarkBrowse = 1027, kIdConfirm = 1024,
    kIdCancel = 1068,
  };

  CPathPage(PlayerFolders* folders, QWidget* parent);

  void OnBrowse();
  void OnConfirm();
  QWidget* Control(int id) const;
  CNoMenuEdit* Edit(int id) const;
  QString ResultLine() const { return caption_->text(); }

  // The folder the browse button asks for (empty: cancelled); a real folder
  // dialog unless a test replaced it.
  static void SetBrowseHook(std::function<QString(QWidget*)> hook);

 signals:
  void cancelled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PlayerFolders* folders_;
  QLabel* caption_;
  std::map<int, QWidget*> controls_;
};

class CSettingsTab : public COwnerTabCtrl {
  Q_OBJECT

 public:
  explicit CSettingsTab(QWidget* parent = nullptr) : COwnerTabCtrl(0, parent) {}

 protected:
  void DrawItem(const DrawItemStruct& d) override;
  void DrawMainBorder(const DrawItemStruct& d) override;
  void DrawItemBorder(const DrawItemStruct& d) override;
};

class CSettingsDlg : public CSkinDialog {
  Q_OBJECT

 public:
  static constexpr int kIdTab = 1021;
  static constexpr int kIdInfo = 1026;

  // `folders` is the player window; without it the page neither fills its
  // fields nor stores anything.
  explicit CSettingsDlg(PlayerFolders* folders = nullptr);

  CSettingsTab* Tab() const { return tab_; }
  CPathPage* Page() const { return page_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CSettingsTab* tab_;
  CPathPage* page_;
};
