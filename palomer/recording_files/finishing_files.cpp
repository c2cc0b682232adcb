#include "recording_files/finishing_files.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace palomer::recording_files {
namespace {

struct Account {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t under_way = 0;
  // Held while the listener runs, so that a replaced one is done with.
  std::mutex listener_mutex;
  FinishingFiles::FailureListener listener;
};

// Never destroyed: a finish left to its thread may still run while the
// process ends.
Account& TheAccount() {
  static Account* account = new Account;
  return *account;
}

}  // namespace

void FinishingFiles::Begin() {
  Account& a = TheAccount();
  std::lock_guard<std::mutex> lock(a.mutex);
  ++a.under_way;
}

void FinishingFiles::End() {
  Account& a = TheAccount();
  std::lock_guard<std::mutex> lock(a.mutex);
  if (a.under_way > 0) --a.under_way;
  if (a.under_way == 0) a.idle.notify_all();
}

std::size_t FinishingFiles::UnderWay() {
  Account& a = TheAccount();
  std::lock_guard<std::mutex> lock(a.mutex);
  return a.under_way;
}

bool FinishingFiles::WaitAll(std::chrono::milliseconds limit) {
  Account& a = TheAccount();
  std::unique_lock<std::mutex> lock(a.mutex);
  return a.idle.wait_for(lock, limit, [&] { return a.under_way == 0; });
}

void FinishingFiles::SetFailureListener(FailureListener listener) {
  Account& a = TheAccount();
  std::lock_guard<std::mutex> lock(a.listener_mutex);
  a.listener = std::move(listener);
}

void FinishingFiles::TellFailure(const FileFault& fault) {
  Account& a = TheAccount();
  std::lock_guard<std::mutex> lock(a.listener_mutex);
  if (a.listener) a.listener(fault);
}

}  // namespace palomer::recording_files
