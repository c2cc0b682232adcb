// PaintPacer: hands the pictures finished for the video surfaces of one
// thread to them at most once per screen refresh. A picture finished when
// the last hand-over is a refresh or more ago goes at once; one finished
// sooner waits for the rest of that refresh, together with every other
// surface's, so a grid of windows wakes its thread and repaints once a
// refresh instead of once a picture. The screen could not show the pictures
// any sooner.
//
// Each PictureFeed shares its thread's pacer; the last one to go takes it
// with it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <mutex>
#include <vector>

namespace palomer::ui {

class PaintPacer : public QObject {
 public:
  // Something with a picture to hand over on the pacer's thread.
  class Client {
   public:
    virtual void HandOver() = 0;

   protected:
    ~Client() = default;
  };

  // The calling thread's pacer, made when it has none.
  static std::shared_ptr<PaintPacer> OfThisThread();

  explicit PaintPacer(double refresh_hz);
  ~PaintPacer() override;

  // Any thread: `client` has a picture; its HandOver() is called on the
  // pacer's thread at the next hand-over. Once per picture at most: the
  // client asks again only after its HandOver() ran.
  void Want(Client* client);
  // Pacer's thread: `client` is going; nothing is handed to it any more.
  void Forget(Client* client);

  // The shortest time between two hand-overs.
  qint64 IntervalNs() const { return interval_ns_; }

 private:
  void Wake();      // pacer's thread
  void HandOver();  // pacer's thread

  const qint64 interval_ns_;
  QElapsedTimer since_;  // since the last hand-over
  QTimer timer_;

  std::mutex lock_;
  std::vector<Client*> waiting_;
  std::vector<Client*> spare_;
  bool posted_ = false;
  std::vector<std::vector<Client*>*> handing_;  // pacer's thread: the hand-overs in progress
};

}  // namespace palomer::ui
