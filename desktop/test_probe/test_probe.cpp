#include "test_probe/test_probe.h"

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

}  // namespace

bool TestProbeEnabled() {
  const char* v = std::getenv("PALOMER_TEST_PROBE");
  return v && *v && *v != '0';
}

void ReportShown(const QString& window, QWidget* top,
                 std::initializer_list<std::pair<const char*, QWidget*>> controls) {
  if (!TestProbeEnabled()) return;
  Rect(window, top);
  for (const auto& [name, widget] : controls) Rect(window + QLatin1Char('.') + QLatin1String(name), widget);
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
    for (const auto& [name, widget] : controls) Rect(window + QLatin1Char('.') + QLatin1String(name), widget);
    Line(QStringLiteral("shown ") + window);
  });
  timer->start();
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
