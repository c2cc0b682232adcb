// The files of a recording going on from file to file, on writers whose
// finish can be made to fail or to wait: every file is finished off the
// caller's thread, in the order it left the chain. One that leaves before
// Close (a next file dropped while it still waited, a current file with
// nothing in it replaced, the ending file handed over) is finished once it
// leaves, and a failed finish there makes the recording failed, its file the
// one Fault() tells (also after Close), and Close() false. Close hands the
// chain's last files on and returns at once, however long the files still
// take (a drive whose flush is slow); a finish that fails after it is told
// to the program once, unless a write of the file failed and was told.
#include "recording_files/file_chain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "recording_files/avi_record.h"
#include "recording_files/finishing_files.h"

namespace palomer::recording_files {
namespace {

using namespace std::chrono_literals;

// Holds the finishes of the files given it until it is opened; a finish
// held for longer than `limit` goes on by itself, so that a chain that
// finished on the caller's thread fails the test instead of hanging it.
class FinishGate {
 public:
  // Waits until the gate opens; false when the limit came first.
  bool Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, kLimit, [&] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Whether a finish waits, or waited, at the gate.
  bool WaitForHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLimit, [&] { return held_; });
  }

 private:
  static constexpr auto kLimit = 20s;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
};

// What the test sees of one file, also after the chain dropped its writer;
// its finish may run on another thread.
struct FileState {
  std::string path;
  bool fail_finish = false;
  bool write_failed = false;   // a write of it failed (and was told)
  FinishGate* gate = nullptr;  // holds the finish until it opens
  std::atomic<int> finishes{0};
  std::atomic<bool> finish_held{false};  // the finish waited at the gate
  std::atomic<std::thread::id> finished_on{};
  std::atomic<int> finished_as{0};  // the how-manieth finish of the test
};

std::atomic<int> g_finishes{0};

// A writer whose finish fails when its file says so, as a full drive's
// would: the fault is kept after the failed Close.
class FakeWriter {
 public:
  explicit FakeWriter(FileState& state) : state_(state) {}

  bool IsOpen() const { return !closed_; }
  bool Failed() const { return error_ != 0 || state_.write_failed; }
  FileFault Fault() const {
    return {state_.path, error_ != 0 ? error_ : state_.write_failed ? EIO : 0, error_ != 0};
  }
  const std::string& path() const { return state_.path; }
  const AviRecord& record() const { return record_; }
  bool Close() {
    if (closed_) return error_ == 0;
    closed_ = true;
    if (state_.gate) state_.finish_held = state_.gate->Pass();
    state_.finished_on = std::this_thread::get_id();
    if (state_.fail_finish) error_ = ENOSPC;
    state_.finished_as = ++g_finishes;
    ++state_.finishes;
    return error_ == 0 && !state_.write_failed;
  }

 private:
  FileState& state_;
  bool closed_ = false;
  int error_ = 0;
  AviRecord record_;
};

// How a file leaves the chain before it is closed.
enum class Leaving { kDroppedWhileWaiting, kReplacedEmpty, kHandedOver };

struct LeavingCase {
  const char* name;
  Leaving leaving;
  bool finish_fails;
};

const LeavingCase kLeavingCases[] = {
    {"a next file dropped while it waited, finished", Leaving::kDroppedWhileWaiting, false},
    {"a next file dropped while it waited, its finish failing", Leaving::kDroppedWhileWaiting, true},
    {"an empty current file replaced, finished", Leaving::kReplacedEmpty, false},
    {"an empty current file replaced, its finish failing", Leaving::kReplacedEmpty, true},
    {"the ending file handed over, finished", Leaving::kHandedOver, false},
    {"the ending file handed over, its finish failing", Leaving::kHandedOver, true},
};

void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.name; }

// The chain's files, kept where they are as files are added.
class FileChainTest {
 protected:
  std::unique_ptr<FakeWriter> NewFile(const std::string& path, bool fail_finish = false) {
    FileState& state = files_.emplace_back();
    state.path = path;
    state.fail_finish = fail_finish;
    return std::make_unique<FakeWriter>(state);
  }
  // Waits until the files that left `chain` are finished.
  static bool WaitForEndingFiles(const FileChain<FakeWriter>& chain) {
    for (auto until = std::chrono::steady_clock::now() + 20s; chain.files_finishing() > 0;) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  std::deque<FileState> files_;
};

class FileChainLeaving : public FileChainTest, public testing::TestWithParam<LeavingCase> {};

TEST_P(FileChainLeaving, TheFileIsFinishedOffTheCallersThreadAndAFailedFinishIsTheRecordingsFault) {
  const LeavingCase& c = GetParam();
  SCOPED_TRACE(c.name);
  FileChain<FakeWriter> chain;
  const bool first_leaves = c.leaving != Leaving::kDroppedWhileWaiting;
  ASSERT_TRUE(chain.Start(NewFile("first.avi", first_leaves && c.finish_fails)));
  const FileState& first = files_.back();
  const FileState* leaving = &first;
  switch (c.leaving) {
    case Leaving::kDroppedWhileWaiting:
      ASSERT_TRUE(chain.Continue(NewFile("dropped.avi", c.finish_fails), true));
      leaving = &files_.back();
      ASSERT_TRUE(chain.Continue(NewFile("last.avi"), true));
      break;
    case Leaving::kReplacedEmpty:
      ASSERT_TRUE(chain.Continue(NewFile("last.avi"), false));
      EXPECT_EQ(chain.next(), nullptr) << "the new file takes the empty one's place at once";
      break;
    case Leaving::kHandedOver:
      ASSERT_TRUE(chain.Continue(NewFile("last.avi"), true));
      EXPECT_EQ(leaving->finishes, 0) << "the ending file still takes what comes";
      chain.HandOver();
      EXPECT_EQ(chain.next(), nullptr);
      break;
  }
  ASSERT_TRUE(WaitForEndingFiles(chain));
  EXPECT_EQ(leaving->finishes, 1) << "finished once it left the chain";
  EXPECT_NE(leaving->finished_on.load(), std::this_thread::get_id()) << "finished off the caller's thread";
  EXPECT_EQ(chain.path(), "last.avi");
  EXPECT_EQ(chain.Failed(), c.finish_fails);
  EXPECT_EQ(chain.ending_failed(), c.finish_fails);
  EXPECT_EQ(chain.Fault().path, c.finish_fails ? leaving->path : "");

  EXPECT_EQ(chain.Close(), !c.finish_fails) << "Close tells the failed finish of a file that left before";
  EXPECT_FALSE(chain.IsOpen());
  EXPECT_FALSE(chain.Failed());
  const FileFault fault = chain.Fault();
  EXPECT_EQ(fault.path, c.finish_fails ? leaving->path : "") << "kept after Close";
  EXPECT_EQ(fault.error, c.finish_fails ? ENOSPC : 0);
  EXPECT_EQ(fault.left_open, c.finish_fails);
  ASSERT_TRUE(FinishingFiles::WaitAll(20s));
  for (const FileState& f : files_) {
    EXPECT_EQ(f.finishes, 1) << f.path;
    EXPECT_NE(f.finished_on.load(), std::this_thread::get_id()) << f.path;
  }
}

INSTANTIATE_TEST_SUITE_P(FileChain, FileChainLeaving, testing::ValuesIn(kLeavingCases));

class FileChainEnding : public FileChainTest, public testing::Test {};

// The ended file's finish (its flush to a slow drive) holds nobody: the
// recording goes on in the next file while it lasts, and a stop meanwhile
// hands the last file on behind it and returns; both are finished once the
// drive lets them, in the order they ended, and the program's wait for its
// finishes sees them.
TEST_F(FileChainEnding, CloseReturnsAtOnceWhileTheEndedFileStillFinishes) {
  FileChain<FakeWriter> chain;
  FinishGate gate;
  ASSERT_TRUE(chain.Start(NewFile("first.avi")));
  FileState& first = files_.back();
  first.gate = &gate;
  ASSERT_TRUE(chain.Continue(NewFile("second.avi"), true));
  FileState& second = files_.back();
  chain.HandOver();
  EXPECT_EQ(chain.path(), "second.avi");
  ASSERT_TRUE(gate.WaitForHeld());
  EXPECT_EQ(first.finishes, 0) << "the hand-over waited for the ended file's finish";
  EXPECT_EQ(chain.files_finishing(), 1u);
  EXPECT_FALSE(chain.Failed());

  EXPECT_TRUE(chain.Close()) << "a file still finishing has not failed";
  EXPECT_FALSE(chain.IsOpen());
  EXPECT_EQ(first.finishes, 0) << "Close waited for the ended file's finish";
  EXPECT_EQ(second.finishes, 0) << "the last file was finished on the caller's thread";
  EXPECT_GE(FinishingFiles::UnderWay(), 2u);
  EXPECT_FALSE(FinishingFiles::WaitAll(0ms));

  gate.Open();
  ASSERT_TRUE(FinishingFiles::WaitAll(20s));
  EXPECT_TRUE(first.finish_held);
  for (const FileState* f : {&first, &second}) {
    EXPECT_EQ(f->finishes, 1) << f->path;
    EXPECT_NE(f->finished_on.load(), std::this_thread::get_id()) << f->path;
  }
  EXPECT_LT(first.finished_as, second.finished_as) << "finished in the order they ended";
}

// What the program hears of a finish that fails once Close handed it on.
class FileChainToldAfterClose : public FileChainTest, public testing::Test {
 protected:
  void SetUp() override {
    FinishingFiles::SetFailureListener([this](const FileFault& fault) {
      std::lock_guard<std::mutex> lock(mutex_);
      told_.push_back(fault);
    });
  }
  void TearDown() override { FinishingFiles::SetFailureListener({}); }
  std::vector<FileFault> Told() {
    std::lock_guard<std::mutex> lock(mutex_);
    return told_;
  }

  std::mutex mutex_;
  std::vector<FileFault> told_;
};

TEST_F(FileChainToldAfterClose, AFinishThatFailsLaterIsToldOnceUnlessTheFilesWriteFailedAndWasTold) {
  const struct {
    const char* name;
    bool write_failed;
    bool fail_finish;
    bool closed;  // what Close returns
    bool told;    // told to the program afterwards
  } cases[] = {
      {"finished", false, false, true, false},
      {"its finish failing", false, true, true, true},
      {"a write failed, its finish failing too", true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    told_.clear();
    FinishGate gate;
    FileChain<FakeWriter> chain;
    ASSERT_TRUE(chain.Start(NewFile(std::string(c.name) + ".avi", c.fail_finish)));
    FileState& file = files_.back();
    file.gate = &gate;
    file.write_failed = c.write_failed;
    // The finish waits until Close has returned.
    EXPECT_EQ(chain.Close(), c.closed);
    EXPECT_EQ(chain.Fault().error, c.write_failed ? EIO : 0);
    gate.Open();
    ASSERT_TRUE(FinishingFiles::WaitAll(20s));
    EXPECT_EQ(file.finishes, 1);
    const std::vector<FileFault> told = Told();
    ASSERT_EQ(told.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(told[0].path, file.path);
      EXPECT_EQ(told[0].error, ENOSPC);
      EXPECT_TRUE(told[0].left_open);
    }
    EXPECT_FALSE(chain.Failed()) << "nothing of it is the chain's any more";
  }
}

}  // namespace
}  // namespace palomer::recording_files
