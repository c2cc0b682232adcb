/*
 * Draws a popup menu as a flat dark list with no frame or margins. The menu installs its own proxy
 * style, which sizes and paints the items and the background itself and leaves everything else to
 * the base style. Sizing and painting must agree: the text offsets used when drawing rely on the
 * space reserved when measuring.
 */
#include "flat_menu.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

const QColor kBack(27, 27, 27);
const QColor kSelected(28, 94, 106);
const QColor kText(153, 153, 153);
const QColor kSelectedText(204, 204, 204);

class FlatMenuStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_MenuPanelWidth:
      case PM_MenuHMargin:
      case PM_MenuVMargin:
      // With no frame or margins, the items reach the menu's edges.
      case PM_MenuDesktopFrameWidth: return 0;
      default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    if (type == CT_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      // Separators are one pixel high and are not painted as items, so only the menu's background
      // shows there.
      if (item && item->menuItemType == QStyleOptionMenuItem::Separator) return {CFlatMenu::kItemMinWidth, 1};
      // The 20 pixels are 10 on each side of the text, matching the left offset in drawControl: a
      // 150-pixel text asks for 170, unless the minimum width is larger.
      const int text = item ? item->fontMetrics.horizontalAdvance(item->text) + 20 : 0;
      return {std::max(CFlatMenu::kItemMinWidth, text), CFlatMenu::kItemHeight};
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelMenu || element == PE_FrameMenu) {
      painter->fillRect(option->rect, kBack);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuEmptyArea) {
      painter->fillRect(option->rect, kBack);
      return;
    }
    if (element != CE_MenuItem) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || item->menuItemType == QStyleOptionMenuItem::Separator) return;
    const QRect r = item->rect;
    const bool selected = item->state & State_Selected;
    painter->fillRect(r, kBack);
    // The highlight is inset by 2 pixels, so the background filled just before remains as a border
    // around it.
    if (selected) painter->fillRect(r.adjusted(2, 2, -2, -2), kSelected);
    painter->setPen(selected ? kSelectedText : kText);
    painter->setFont(item->font);
    const int ascent = item->fontMetrics.ascent();
    // Drawing at a point places the baseline, not the top of the text: with an ascent of 11 it
    // lies 14 pixels below the item's top.
    painter->drawText(QPoint(r.left() + 10, r.top() + 5 + ascent - 2), item->text);
  }
};

}  // namespace

CFlatMenu::CFlatMenu(QWidget* parent) : QMenu(parent) {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  auto* style = new FlatMenuStyle;
  // setStyle does not take ownership, so the menu is made the style's parent and deletes it along
  // with itself.
  style->setParent(this);
  setStyle(style);
  QFont f(QStringLiteral("Arial"));
  // A size in pixels keeps the text in step with the pixel offsets used for drawing, whatever the
  // screen's DPI.
  f.setPixelSize(12);
  setFont(f);
}
