/*
 * Clients queue themselves under lock_ from any thread, and the first of a batch posts one wake-up
 * to the pacer's thread. That wake-up hands over at once or arms the timer for the rest of the
 * interval. The hand-over swaps the list out under the lock, then calls the clients with the lock
 * released, so they may call Want() again.
 */
#include "ui/paint_pacer.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace palomer::ui {

namespace {

double ScreenRefreshHz() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double hz = screen ? screen->refreshRate() : 0;
  return hz >= 1 ? hz : 60;
}

}  // namespace

std::shared_ptr<PaintPacer> PaintPacer::OfThisThread() {
  thread_local std::weak_ptr<PaintPacer> current;
  std::shared_ptr<PaintPacer> pacer = current.lock();
  if (!pacer) {
    pacer = std::make_shared<PaintPacer>(ScreenRefreshHz());
    current = pacer;
  }
  return pacer;
}

// The clamp bounds the interval: 60 Hz gives 16,666,666 ns, while 1000 Hz counts as 240 and gives
// 4,166,666 ns.
PaintPacer::PaintPacer(double refresh_hz)
    : interval_ns_(static_cast<qint64>(1e9 / std::clamp(refresh_hz, 24.0, 240.0))) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { HandOver(); });
}

PaintPacer::~PaintPacer() = default;

void PaintPacer::Want(Client* client) {
  if (!client) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.push_back(client);
    if (posted_) return;
    posted_ = true;
  }
  // A queued call: dropped by Qt if the pacer is gone by then.
  QMetaObject::invokeMethod(
      this, [this] { Wake(); }, Qt::QueuedConnection);
}

void PaintPacer::Forget(Client* client) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), client), waiting_.end());
  }
  // Entries are nulled, not erased, because HandOver() may be iterating over these lists further
  // up the stack.
  for (std::vector<Client*>* list : handing_)
    std::replace(list->begin(), list->end(), client, static_cast<Client*>(nullptr));
}

void PaintPacer::Wake() {
  const qint64 since = since_.isValid() ? since_.nsecsElapsed() : interval_ns_;
  if (since >= interval_ns_) return HandOver();
  // Rounded up to whole milliseconds: 4,200,000 ns left gives 5 ms. posted_ stays true meanwhile,
  // so later clients just join the list.
  if (!timer_.isActive()) timer_.start(static_cast<int>((interval_ns_ - since + 999999) / 1000000));
}

void PaintPacer::HandOver() {
  timer_.stop();
  since_.start();
  std::vector<Client*> clients;
  {
    std::lock_guard<std::mutex> hold(lock_);
    clients.swap(waiting_);
    waiting_.swap(spare_);  // memory of an earlier hand-over's list
    posted_ = false;
  }
  // A client's hand-over may end another client (its window closed), or
  // run a nested event loop that hands over again.
  handing_.push_back(&clients);
  for (Client* client : clients)
    if (client) client->HandOver();
  handing_.pop_back();
  clients.clear();
  std::lock_guard<std::mutex> hold(lock_);
  spare_.swap(clients);
}

}  // namespace palomer::ui
