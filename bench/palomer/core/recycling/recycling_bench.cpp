// Time of one disk recycling run over a record folder of 20,000 recordings
// (5 devices, 16 channels, 4 months), against a plain recursive walk of the
// same tree that reads each entry's status (what any search of the files
// must do) in the same run. The run measures the free space, walks and
// checks every name, rebuilds table FILES in one transaction, and deletes
// the oldest 1% (the fake free space exceeds the reserve after 200
// deletions); the deleted files are made again between rounds. The
// recordings are days old, as a full drive's are (the recycling keeps
// anything written in the last hour), and the newest of each channel is
// being written, as it is while the channels record. Rounds alternate the
// two, the medians are compared.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_verdict.h"
#include "core/recycling/disk_recycler.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 20000;
constexpr int kDeleted = kFiles / 100;
constexpr int kRounds = 5;
// The run may cost this many walks: it is one walk with a name check per
// entry, one table row per recording and the deletions.
constexpr double kGoal = 8.0;

// The path of recording `i` below `root`: device, month, channel and a
// time that grows with `i`; the last 80 are the newest of each channel.
std::string RecordingPath(const std::string& root, int i) {
  const int device = i % 5, channel = (i / 5) % 16, slot = i / 80;  // 250 files per channel folder
  const int month = 1 + slot / 63 % 4, day = 1 + slot / 3 % 21, hour = slot % 3 * 8;
  char path[256];
  std::snprintf(path, sizeof path, "%sIP_10.1.1.%d/2024%02d/ch%02d/ch%014d-24%02d%02d-%02d0000.avi", root.c_str(),
                10 + device, month, channel + 1, channel + 1, month, day, hour);
  return path;
}

// When recording `i` was last written: two weeks ago and more, the older the smaller `i`.
std::time_t WrittenAt(std::time_t now, int i) { return now - 30 * 24 * 3600 + static_cast<std::time_t>(i) * 60; }

bool MakeFile(const std::string& path, std::time_t written) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  static const std::vector<char> bytes(4096, 'r');
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const timespec times[2] = {{written, 0}, {written, 0}};
  return ::close(fd) == 0 && ok && ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// What a plain search of the tree does: every entry, its status read.
std::size_t Walk(const std::string& root) {
  namespace fs = std::filesystem;
  std::size_t files = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++files;
  }
  return files;
}

bool MakeDatabase(const std::string& path) {
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QString::fromStdString(path));
    ok = db.open() &&
         QSqlQuery(db).exec(QStringLiteral(R"(CREATE TABLE "FILES" ("FILE" TEXT, "SIZE" INTEGER, "CTIME" INTEGER))"));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
  return ok;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const char* const kMeasure = "recycling run over 20,000 recordings / plain walk";
  char dir[] = "/tmp/recycling_bench.XXXXXX";
  if (!::mkdtemp(dir)) {
    bench::Failed(kMeasure, "no scratch folder");
    return 1;
  }
  const std::string scratch = dir;
  const std::string root = scratch + "/record/";
  const std::string database = scratch + "/MapDB.db";
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) paths.push_back(RecordingPath(root, i));
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < kFiles; ++i)
    if (!MakeFile(paths[i], WrittenAt(now, i))) {
      bench::Failed(kMeasure, "cannot make " + paths[i]);
      bench::RemoveScratch(scratch);
      return 1;
    }
  if (!MakeDatabase(database)) {
    bench::Failed(kMeasure, "no database");
    bench::RemoveScratch(scratch);
    return 1;
  }

  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  std::atomic<int> asked{0};
  // At the reserve for the first measurement and each deletion but the last.
  palomer::DriveSpace drives;
  drives.SetMeasure([&](const std::string&) {
    return palomer::DiskSpace{asked.fetch_add(1) < kDeleted ? 10 * kGiB : 10 * kGiB + 1, 100 * kGiB};
  });
  palomer::DiskRecycler recycler(drives);
  palomer::DiskRecycler::Run run;
  run.record_folder = root;
  run.reserved_gb = 10;
  run.database_path = database;
  for (int i = kFiles - 80; i < kFiles; ++i) run.in_use.insert(paths[i]);

  std::vector<double> walks, runs;
  bool right = true;
  for (int round = 0; round < kRounds + 1; ++round) {
    auto t0 = Clock::now();
    const std::size_t seen = Walk(root);
    const double walk = Seconds(Clock::now() - t0);
    asked = 0;
    t0 = Clock::now();
    const palomer::DiskRecycler::Result r = recycler.RunNow(run);
    const double recycle = Seconds(Clock::now() - t0);
    right = right && seen == paths.size() && r.indexed && r.deleted == kDeleted;
    // Every deleted file is made again for the next round.
    for (int i = 0; i < kFiles; ++i)
      if (::access(paths[i].c_str(), F_OK) != 0 && !MakeFile(paths[i], WrittenAt(now, i))) right = false;
    if (round == 0) continue;  // the first round warms the caches
    walks.push_back(walk);
    runs.push_back(recycle);
    std::printf("round %d: walk %.1f ms, recycling run %.1f ms (%d deleted)\n", round, walk * 1e3, recycle * 1e3,
                r.deleted);
  }
  bench::RemoveScratch(scratch);
  if (!right) {
    bench::Failed(kMeasure, "the run did not index all files or delete the oldest 1%");
    return 1;
  }
  const double walk = bench::Median(walks), recycle = bench::Median(runs);
  std::printf("median: walk %.1f ms, recycling run %.1f ms\n", walk * 1e3, recycle * 1e3);
  return bench::Verdict(kMeasure, recycle / walk, bench::Goal::kAtMost, kGoal, "x") ? 0 : 1;
}
