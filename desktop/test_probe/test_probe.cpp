/*
 * Prints plain text reports to standard output so that a test driving the program can find its
 * controls and follow its windows. The public functions do nothing unless TestProbeEnabled() says
 * so, and their output ends in Line(). For a window, rectangles go out first and the "shown" line
 * last, so a reader that waits for "shown" already has the coordinates. ReportShownWhenReady()
 * delays that same sequence with a polling timer, while ReportEveryWindow() watches show and hide
 * events through a filter on the application.
 */
#include "test_probe/test_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMap>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace palomer {
namespace {

void Line(const QString& text) {
  std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
  // Standard output is normally block-buffered when it goes to a pipe, so without the flush a
  // waiting test would not see the line in time.
  std::fflush(stdout);
}

// `area` of `w` on the screen.
void Rect(const QString& name, QWidget* w, const QRect& area) {
  // `area` is in the widget's own coordinates; mapping its corner gives the screen position, and
  // the size carries over unchanged.
  const QPoint at = w->mapToGlobal(area.topLeft());
  Line(QStringLiteral("at %1 %2 %3 %4 %5").arg(name).arg(at.x()).arg(at.y()).arg(area.width()).arg(area.height()));
}

void Rect(const QString& name, QWidget* w) {
  if (w) Rect(name, w, w->rect());
}

// The named controls, then the buttons and tabs that show a text, by their
// text.
void Controls(const QString& window, QWidget* top, const std::vector<std::pair<const char*, QWidget*>>& controls) {
  QMap<QString, int> seen;  // a text's count; the named controls' names are never taken again
  for (const auto& [name, widget] : controls) {
    Rect(window + QLatin1Char('.') + QLatin1String(name), widget);
    // The name counts as taken even if its widget is null, so a button showing the same text is
    // reported with "#2".
    seen[QLatin1String(name)] = 1;
  }
  if (!top) return;
  const auto by_text = [&](QString text, QWidget* w, const QRect& area) {
    // Spaces separate the fields of a report line, so a name may hold none: "&Save  As" becomes
    // "Save_As".
    text = text.remove(QLatin1Char('&')).simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
    // Leaving before the count means hidden controls use up no "#n" number.
    if (text.isEmpty() || !w->isVisible()) return;
    const int n = ++seen[text];
    if (n > 1) text += QStringLiteral("#%1").arg(n);
    Rect(window + QLatin1Char('.') + text, w, area);
  };
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) by_text(b->text(), b, b->rect());
  for (QTabBar* bar : top->findChildren<QTabBar*>())
    for (int i = 0; i < bar->count(); ++i) by_text(bar->tabText(i), bar, bar->tabRect(i));
  // The menus of the window's menu bar (it is beside the part reported).
  for (QMenuBar* bar : top->window()->findChildren<QMenuBar*>())
    for (QAction* menu : bar->actions()) by_text(menu->text(), bar, bar->actionGeometry(menu));
}

// Tells each dialog and window shown and hidden, by its class.
class WindowReport final : public QObject {
 public:
  explicit WindowReport(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
      const auto* w = static_cast<QWidget*>(watched);
      const Qt::WindowType kind = w->windowType();
      // Child widgets fail isWindow(); tooltips and splash screens are windows but not of the
      // listed kinds, so they go unreported.
      if (w->isWindow() &&
          (kind == Qt::Window || kind == Qt::Dialog || kind == Qt::Sheet || kind == Qt::Tool || kind == Qt::Popup))
        Line(QStringLiteral("window %1 %2")
                 .arg(type == QEvent::Show ? QStringLiteral("shown") : QStringLiteral("hidden"),
                      QLatin1String(w->metaObject()->className())));
    }
    // False lets the event go on to its receiver; the filter just observes.
    return false;
  }
};

}  // namespace

bool TestProbeEnabled() {
  // Unset, empty or starting with '0' means off; "1" or "yes" means on.
  const char* v = std::getenv("PALOMER_TEST_PROBE");
  return v && *v && *v != '0';
}

void ReportShown(const QString& window, QWidget* top,
                 std::initializer_list<std::pair<const char*, QWidget*>> controls) {
  if (!TestProbeEnabled()) return;
  Rect(window, top);
  Controls(window, top, std::vector<std::pair<const char*, QWidget*>>(controls));
  Line(QStringLiteral("shown ") + window);
}

void ReportShownWhenReady(const QString& window, QWidget* top,
                          std::vector<std::pair<const char*, QWidget*>> controls, bool active) {
  if (!TestProbeEnabled() || !top) return;
  QPointer<QWidget> guard(top);
  // As a child of `top` the timer dies with it, so a window closed before it was ready is never
  // reported.
  auto* timer = new QTimer(top);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, top, [=] {
    if (!guard) return;
    QWindow* handle = guard->windowHandle();
    if (!handle || !handle->isExposed() || (active && !guard->isActiveWindow())) return;
    timer->stop();
    // The timer is still emitting timeout here, so it must not be deleted on the spot.
    timer->deleteLater();
    Rect(window, guard);
    Controls(window, guard, controls);
    Line(QStringLiteral("shown ") + window);
  });
  timer->start();
}

void ReportEveryWindow() {
  // The pointer clears itself when the application deletes the filter, so a later application
  // object can get its own.
  static QPointer<WindowReport> report;
  if (!TestProbeEnabled() || report || !qApp) return;
  report = new WindowReport(qApp);
  qApp->installEventFilter(report);
}

void ReportEvent(const QString& text) {
  if (TestProbeEnabled()) Line(QStringLiteral("event ") + text);
}

void ReportRows(const QString& window, const std::vector<QStringList>& rows) {
  if (!TestProbeEnabled()) return;
  Line(QStringLiteral("rows %1 %2").arg(window).arg(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    Line(QStringLiteral("row %1 %2 %3").arg(window).arg(i).arg(rows[i].join(QLatin1Char('|'))));
}

}  // namespace palomer
