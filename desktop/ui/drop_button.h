// A skinned drop-down list: CDropButton shows the current choice as its
// caption; clicking it opens a popup (CListWnd) with a list of choices in
// per-item colours (CDropList). Choosing an item closes the popup, shows the
// item's text on the button and posts dropListSelect(id, index) to the
// button's parent. The popup closes by itself about a second after the
// pointer has left both it and the button.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/dlg_ctrl_id.h"

class CDropButton;

class CDropList : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kId = 1125;

  explicit CDropList(QWidget* parent = nullptr);

  // Appends the item (the program always passes position 0); returns its
  // index.
  int InsertItem(const QString& text, int position, QColor textColour, QColor selectedTextColour);
  void ResetContent();
  // Background and item frames.
  void SetBkColor(QColor colour);
  void SetSelectionColor(QColor colour);
  // The first call sets the font and the item height; later calls do nothing.
  void SetListFont(const QFont& font);
  int ItemHeight() const { return itemHeight_; }
  int PreviousChoice() const { return previous_; }
  void SetPreviousChoice(int index) { previous_ = index; }
  int GetCurSel() const { return currentRow(); }


 signals:
  // The user changed the selection (mouse or keyboard).
  void selectionChangedByUser(int index);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  friend class DropItemDelegate;
  QColor background_{Qt::white};
  QColor selection_{0xF7, 0xF7, 0xEF};
  int itemHeight_ = 16;
  bool fontSet_ = false;
  int previous_ = 0;
};

// The popup window that holds the list.
class CListWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CListWnd(CDropButton* owner);
  CDropList* List() const { return list_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnChoice(int index);

  CDropList* list_;
  CDropButton* owner_;
};

class CDropButton : public QAbstractButton, public DlgCtrlId {
  Q_OBJECT

 public:
  // The notice's message number, for code that dispatches notices by number.
  static constexpr int kWmDropListSelect = 0x466;
  static constexpr int kDefaultSkin = 291;

  explicit CDropButton(QWidget* parent = nullptr);
  ~CDropButton() override;

  // Creates the button at `rect` of `parent` and its popup list. The two
  // brush colours and the fourth colour are covered by the skin picture.
  bool Create(const QString& caption, const QRect& rect, QWidget* parent, int skinId, int id,
              QColor brush1, QColor brush2, QColor captionColour, QColor colour4, const QFont& font,
              QColor listColour);

  CDropList* List() const;
  CListWnd* Popup() const { return popup_; }
  void SetPopupWidth(int width) { popupWidth_ = width; }
  void SetMaxPopupHeight(int height) { maxPopupHeight_ = height; }
  void SetShowChoice(bool show) { showChoice_ = show; }
  bool IsPopupVisible() const;
  // The popup's height for the current list (without its 1-pixel border).
  int PopupListHeight() const;

  // Called by the popup with the chosen index (sent).
  void OnDropListSelect(int index);

 signals:
  // Posted to the parent: the button's control number and the chosen index.
  void dropListSelect(int id, int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void OpenPopup();
  void ClosePopup();
  void CheckPointer();

  int skinId_ = kDefaultSkin;
  QImage skin_;
  int popupWidth_ = 0;
  int maxPopupHeight_ = 100;
  bool showChoice_ = true;
  QColor caption_{Qt::white};
  QFont font_;
  QPointer<CListWnd> popup_;
  QRect popupRect_;  // the popup's last place, in screen coordinates
  QTimer closeTimer_;
};
