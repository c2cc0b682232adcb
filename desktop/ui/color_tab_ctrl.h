// The side panel's tab strip: three skinned tab buttons (device, area, PTZ)
// above a stack of pages. A tab button does not switch pages itself: its
// press and release reach the owner through skinButtonClick, and the owner
// calls SetCurSel with the page that belongs to the button.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/skin_button.h"

// One page of the strip: the page window (not owned) and its title.
struct CTabItem {
  static constexpr int kMaxTitle = 31;
  CTabItem(QWidget* page, const QString& title) : page(page), title(title.left(kMaxTitle)) {}
  QPointer<QWidget> page;
  QString title;
};

// The bitmaps and the place of each tab button.
class ViewScheme {
 public:
  struct Skin {
    QImage normal, hover, pressed, disabled;
    QRect rect;
  };
  ViewScheme(int x, int y, double sx, double sy, int arrangement)
      : x_(x), y_(y), sx_(sx), sy_(sy), arrangement_(arrangement) {}
  virtual ~ViewScheme() = default;
  virtual Skin GetPtzTabSkin() const;
  virtual Skin GetDeviceTabSkin() const;
  virtual Skin GetAreaTabSkin() const;

 private:
  static Skin Load(int normal, int hover, int pressed, int left, int top, int right, int bottom);
  int x_, y_;
  double sx_, sy_;
  int arrangement_;
};

class CColorTabCtrl : public QObject {
  Q_OBJECT

 public:
  // Control numbers of the three tab buttons.
  static constexpr int kDeviceTabId = 628;
  static constexpr int kPtzTabId = 629;
  static constexpr int kAreaTabId = 630;

  CColorTabCtrl(QWidget* owner, double sx, double sy);
  ~CColorTabCtrl() override;

  // Creates the three buttons at their places with bitmaps, tips and
  // captions. Returns 1.
  int CreateTabButtons();
  // Appends a page; the first becomes current (its visibility untouched),
  // later ones are disabled and hidden. Returns 1.
  int AddTab(QWidget* page, const QString& title);
  void SetCurSel(int index);
  void ShowWindow(bool show);

  int GetCurSel() const { return current_; }
  QWidget* CurrentPage() const { return currentPage_; }
  int Count() const { return int(items_.size()); }
  const CTabItem& Item(int index) const { return *items_.at(size_t(index)); }
  CTabVSkinBtn* DeviceTab() const { return device_; }
  CTabVSkinBtn* PtzTab() const { return ptz_; }
  CTabVSkinBtn* AreaTab() const { return area_; }

 signals:
  // A tab button's notice: phase 0 press, 1 release (queued).
  void skinButtonClick(int id, int phase);

 private:
  using Getter = ViewScheme::Skin (ViewScheme::*)() const;
  void CreateTabButton(const ViewScheme& scheme, Getter getter, CTabVSkinBtn* button, int id);

  QPointer<QWidget> owner_;
  double sx_, sy_;
  // Constructed in this order: the device tab becomes the selected one.
  QPointer<CTabVSkinBtn> device_, ptz_, area_;
  std::vector<std::unique_ptr<CTabItem>> items_;
  QPointer<QWidget> currentPage_;
  int current_ = 0;
};
