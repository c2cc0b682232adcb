#include "core/area_list/area_page_services.h"

#include <QMetaObject>
#include <QObject>

namespace palomer {

AreaPageServices::AreaPageServices(QObject* context, Calls calls) : context_(context), calls_(std::move(calls)) {}

void AreaPageServices::RefreshWindowAssignments() {
  if (calls_.refresh_window_assignments) calls_.refresh_window_assignments();
}

void AreaPageServices::EndSessionsOfLists() {
  if (calls_.end_sessions_of_lists) calls_.end_sessions_of_lists();
}

void AreaPageServices::PostGroupPreview(std::function<void()> done) {
  if (!context_) return;
  QMetaObject::invokeMethod(
      context_.data(),
      [context = context_, preview = calls_.group_preview, done = std::move(done)] {
        if (!context) return;
        if (preview) preview();
        if (done) done();
      },
      Qt::QueuedConnection);
}

}  // namespace palomer
