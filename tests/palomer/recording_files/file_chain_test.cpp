// The files of a recording going on from file to file, on writers whose
// finish can be made to fail: a file that leaves the chain before Close
// (a next file dropped while it still waited, a current file with nothing
// in it replaced, the ending file handed over) is finished when it leaves,
// and a failed finish there makes the recording failed, its file the one
// Fault() tells (also after Close), and Close() false.
#include "recording_files/file_chain.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <ostream>
#include <string>

#include "recording_files/avi_record.h"

namespace palomer::recording_files {
namespace {

// What the test sees of one file, also after the chain dropped its writer.
struct FileState {
  std::string path;
  bool fail_finish = false;
  int finishes = 0;
};

// A writer whose finish fails when its file says so, as a full drive's
// would: the fault is kept after the failed Close.
class FakeWriter {
 public:
  explicit FakeWriter(FileState& state) : state_(state) {}

  bool IsOpen() const { return !closed_; }
  bool Failed() const { return error_ != 0; }
  FileFault Fault() const { return {state_.path, error_, error_ != 0}; }
  const std::string& path() const { return state_.path; }
  const AviRecord& record() const { return record_; }
  bool Close() {
    closed_ = true;
    ++state_.finishes;
    if (state_.fail_finish) error_ = ENOSPC;
    return error_ == 0;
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

class FileChainLeaving : public testing::TestWithParam<LeavingCase> {
 protected:
  std::unique_ptr<FakeWriter> NewFile(const std::string& path, bool fail_finish = false) {
    FileState& state = files_.emplace_back();
    state.path = path;
    state.fail_finish = fail_finish;
    return std::make_unique<FakeWriter>(state);
  }
  std::deque<FileState> files_;  // stays where it is as files are added
};

TEST_P(FileChainLeaving, TheFileIsFinishedAsItLeavesAndAFailedFinishIsTheRecordingsFault) {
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
  EXPECT_EQ(leaving->finishes, 1) << "finished as it leaves the chain";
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
  for (const FileState& f : files_) EXPECT_EQ(f.finishes, 1) << f.path;
}

INSTANTIATE_TEST_SUITE_P(FileChain, FileChainLeaving, testing::ValuesIn(kLeavingCases));

}  // namespace
}  // namespace palomer::recording_files
