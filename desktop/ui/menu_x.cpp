/*
 * Turns loaded popups into owner-drawn ones with translated texts. Each Translate...NodeMenu
 * function hands a key list to Translate, which sets the item texts by position and installs a
 * style on the menu. That style then sends item sizes and painting to CMenuX::MeasureItem and
 * CMenuX::DrawItem. The command numbers stored in the actions stay as they are, so a key list must
 * follow the item order of its popup or labels and commands no longer match.
 */
#include "ui/menu_x.h"

#include <QAction>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include <initializer_list>

#include "ui/menu_resources.h"
#include "ui/ui_texts.h"

namespace {

// Marks a menu that already has the style, so that translating it again on the next opening does
// not add a second one.
const char kOwnerDrawProperty[] = "palomerOwnerDrawn";

// Draws and measures the items of an owner-drawn menu.
class OwnerDrawMenuStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    // The text plays no part in the size, so a long translation does not widen its item.
    if (type == CT_MenuItem) return CMenuX::MeasureItem();
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }

  // A greyed item under the pointer is still highlighted.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_MenuHMargin:
      case PM_MenuVMargin:
      case PM_MenuPanelWidth:
        return metric == PM_MenuPanelWidth ? 1 : 0;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuItem) {
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        const QColor back = item->palette.color(QPalette::Window);
        // DrawItem fills the background of a selected item only, so the plain colour is laid down
        // here first.
        painter->fillRect(item->rect, back);
        CMenuX::DrawItem(*painter, item->rect, item->text,
                         (item->state & State_Selected) != 0, (item->state & State_Enabled) == 0);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

void Translate(QMenu* menu, std::initializer_list<const char*> keys) {
  if (!menu) return;
  const QList<QAction*> actions = menu->actions();
  for (qsizetype p = 0; p < actions.size(); ++p) {
    QAction* action = actions[p];
    QString text;
    // Separators take up a position too. With two keys, positions 0 and 1 get texts and position 2
    // is left empty.
    if (size_t(p) < keys.size()) text = palomer::ui::UiText(QString::fromLatin1(keys.begin()[p]));
    action->setText(text);
    // A sub-popup starts again at the first key of the same list.
    if (QMenu* sub = action->menu()) Translate(sub, keys);
  }
  if (!IsOwnerDrawnMenu(menu)) {
    auto* style = new OwnerDrawMenuStyle();
    // QWidget::setStyle does not take ownership; as a child of the menu, the style is deleted with
    // it.
    style->setParent(menu);
    menu->setStyle(style);
    menu->setProperty(kOwnerDrawProperty, true);
  }
}

}  // namespace

CMenuX::CMenuX(QWidget* parent) : QMenu(parent) {}
CMenuX::~CMenuX() = default;

bool CMenuX::LoadMenu(int resourceId) { return palomer::ui::LoadMenuResource(*this, resourceId); }

// Positions count from 0 over the top-level items, so with resource 198 position 2 is the device
// popup. An item without a popup also gives nullptr.
QMenu* CMenuX::GetSubMenu(int pos) const {
  const QList<QAction*> list = actions();
  if (pos < 0 || pos >= list.size()) return nullptr;
  return list[pos]->menu();
}

QSize CMenuX::MeasureItem() { return QSize(kItemWidth, kItemHeight); }

void CMenuX::DrawItem(QPainter& painter, const QRect& rect, const QString& text, bool selected,
                      bool greyed) {
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  // The painter is shared with the style's caller, so the font and pen set here are undone at the
  // end.
  painter.save();
  painter.setFont(font);
  if (selected) {
    painter.fillRect(rect, QColor(10, 36, 106));
    painter.setPen(greyed ? QColor(128, 128, 128) : QColor(Qt::white));
  } else {
    painter.setPen(greyed ? QColor(128, 128, 128) : QColor(Qt::black));
  }
  painter.drawText(rect.adjusted(15, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text);
  painter.restore();
}

void TranslateProjectNodeMenu(QMenu* menu) {
  Translate(menu, {"IDS_MENU_PJT_ADD", "IDS_MENU_GROUP_ADD", "IDS_MENU_MODIFY", "IDS_MENU_DEV_ADD"});
}

void TranslateGroupNodeMenu(QMenu* menu) {
  Translate(menu, {"IDS_MENU_GROUP_ADD", "IDS_MENU_GROUP_DEL", "IDS_MENU_MODIFY", "IDS_MENU_DEV_ADD"});
}

void TranslateDeviceNodeMenu(QMenu* menu) {
  Translate(menu, {"IDS_MENU_DEVICE_DEL", "IDS_MENU_MODIFY"});
}

bool IsOwnerDrawnMenu(const QMenu* menu) {
  return menu && menu->property(kOwnerDrawProperty).toBool();
}
