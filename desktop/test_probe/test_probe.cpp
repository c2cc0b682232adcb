#include "test_probe/test_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace palomer {
namespace {

void Line(const QString& text) {
  std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

void Rect(const QString& name, QWidget* w) {
  if (!w) return;
  const QPoint at = w->mapToGlobal(QPoint(0, 0));
  Line(QStringLiteral("at %1 %2 %3 %4 %5").arg(name).arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height()));
}

// The named controls, then the buttons that show a text, by their text.
void Controls(const QString& window, QWidget* top, const std::vector<std::pair<const char*, QWidget*>>& controls) {
  for (const auto& [name, widget] : controls) Rect(window + QLatin1Char('.') + QLatin1String(name), widget);
  if (!top) return;
  QMap<QString, int> seen;
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
    QString text = b->text().remove(QLatin1Char('&')).simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
    if (text.isEmpty() || !b->isVisibleTo(top)) continue;
    const int n = ++seen[text];
    if (n > 1) text += QStringLiteral("#%1").arg(n);
    Rect(window + QLatin1Char('.') + text, b);
  }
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
      if (w->isWindow() && (kind == Qt::Window || kind == Qt::Dialog || kind == Qt::Sheet || kind == Qt::Tool))
        Line(QStringLiteral("window %1 %2")
                 .arg(type == QEvent::Show ? QStringLiteral("shown") : QStringLiteral("hidden"),
                      QLatin1String(w->metaObject()->className())));
    }
    return false;
  }
};

}  // namespace

bool TestProbeEnabled() {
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
  auto* timer = new QTimer(top);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, top, [=] {
    if (!guard) return;
    QWindow* handle = guard->windowHandle();
    if (!handle || !handle->isExposed() || (active && !guard->isActiveWindow())) return;
    timer->stop();
    timer->deleteLater();
    Rect(window, guard);
    Controls(window, guard, controls);
    Line(QStringLiteral("shown ") + window);
  });
  timer->start();
}

void ReportEveryWindow() {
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
