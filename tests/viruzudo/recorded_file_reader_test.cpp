// The recorded-file reader on files from the stream generator: status codes,
// header fields, chunk searches, the three seeks and growing files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "mkstream.h"
#include "support/fixtures.h"
#include "viruzudo/media_library_context.h"
#include "viruzudo/recording/recorded_file_reader.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/recording/stream_chunk.h"

namespace viruzudo {
namespace {

using mkstream::WrittenChunk;

// Builds recorded files with the stream generator, writes them to a scratch folder and runs a
// RecordedFileReader over them. The generator notes the offset and sizes of each chunk it writes,
// and the tests compare the reader's answers with those notes instead of parsing the file a second
// time. NewHeader and OldHeader choose the header, MakeFile adds pictures and sound, and
// WriteBytes stores bytes that a test made by hand. Most tests open a file, move with one call and
// then look at CurrentPosition, so the position left by one step is where the next begins.
const std::vector<mkstream::AccessUnit>& Video() {
  // The fixture is parsed on the first call only; later calls return the same list, so callers
  // copy the pictures they need.
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  return units;
}

struct File {
  std::string path;
  mkstream::Stream stream;

  // The pointers lead into this object's own chunk list, so they hold only while the File lives
  // and its chunks stay unchanged.
  std::vector<const WrittenChunk*> Keys() const {
    std::vector<const WrittenChunk*> keys;
    for (const auto& c : stream.chunks)
      if (c.kind == WrittenChunk::Kind::kKeyVideo) keys.push_back(&c);
    return keys;
  }
  int64_t Size() const { return static_cast<int64_t>(stream.bytes.size()); }
};

// The file holds the first `pictures` pictures of the fixture, a count that must not exceed what
// the fixture has, since the slice is not checked. Files of all tests share one folder, so each
// test picks its own name.
File MakeFile(const std::string& name, const mkstream::HeaderOptions& header, std::size_t pictures = 100,
              mkstream::StreamOptions options = {}) {
  static const std::string dir = palomer::test::ScratchDir("recorded_file_reader");
  File f;
  f.path = dir + "/" + name;
  // Set after the caller's options arrive, so an audio coding passed in is overridden.
  options.audio = mkstream::AudioCoding::kG711Mu;
  const std::vector<mkstream::AccessUnit> video(Video().begin(), Video().begin() + static_cast<long>(pictures));
  const auto pcm = mkstream::DecodeG711(palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k")), false);
  f.stream = mkstream::MakeRecordedFile(header, video, pcm, options);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
  // returns a File cannot do.
  EXPECT_TRUE(mkstream::WriteFile(f.path, f.stream.bytes));
  return f;
}

mkstream::HeaderOptions NewHeader(uint32_t model, uint8_t step = 0, bool pal = true) {
  mkstream::HeaderOptions h;
  EXPECT_TRUE(mkstream::SetModel(h, model));
  h.frame_rate_step = step;
  h.pal = pal;
  return h;
}

// Start and end lie 4 seconds apart, which matches 100 pictures of 40 ms. The time seeks divide by
// this span, so changing either time moves the positions they expect.
mkstream::HeaderOptions OldHeader(uint32_t model) {
  mkstream::HeaderOptions h;
  h.layout = mkstream::HeaderLayout::kOld;
  EXPECT_TRUE(mkstream::SetModel(h, model));
  h.start = {24, 3, 15, 10, 20, 30};
  h.end = {24, 3, 15, 10, 20, 34};
  h.channels = {{1, 0, 2}, {2, 0, 2}};
  return h;
}

// Uses a folder apart from MakeFile's, so equal names in the two helpers do not overwrite each
// other.
std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  static const std::string dir = palomer::test::ScratchDir("recorded_file_reader_raw");
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(mkstream::WriteFile(path, bytes));
  return path;
}

TEST(RecordedFileReader, OpenStatusCodes) {
  // One reader takes all the failing calls in turn: had one of them left it open, the next would
  // answer kAlreadyOpen instead of its own code.
  RecordedFileReader r;
  uint16_t mask = 0;
  EXPECT_EQ(r.Open(nullptr, &mask), kNameShort);
  EXPECT_EQ(r.Open("abc", &mask), kNameShort);
  EXPECT_EQ(r.Open("/no/such/file.264", &mask), kFileOpen);
  EXPECT_EQ(r.Open("/tmp", &mask), kFileOpen) << "a folder is no file";
  EXPECT_EQ(r.Open(("/" + std::string(600, 'a')).c_str(), &mask), kFileOpen);
  EXPECT_FALSE(r.IsOpen());

  const File f = MakeFile("codes.264", NewHeader(0x01000207), 10);
  ASSERT_EQ(r.Open(f.path.c_str(), &mask), kOk);
  EXPECT_EQ(r.Open(f.path.c_str(), &mask), kAlreadyOpen);
  EXPECT_TRUE(r.IsOpen());
}

// Open still answers kOk for these files; the trouble shows only in HeaderStatus, and the model
// and layout stay at their empty values.
TEST(RecordedFileReader, HeaderThatCannotBeUsedLeavesModelZero) {
  struct Case {
    const char* name;
    // 511 bytes is one short of the 512-byte header, while 4096 bytes are long enough, so the
    // second case fails on content and not on length.
    std::vector<uint8_t> bytes;
    int32_t header_status;
  };
  const Case cases[] = {
      {"511 bytes", std::vector<uint8_t>(511, 0), kFileShort},
      {"no model", std::vector<uint8_t>(4096, 0x11), kHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedFileReader r;
    uint16_t mask = 0;
    EXPECT_EQ(r.Open(WriteBytes("bad.264", c.bytes).c_str(), &mask), kOk);
    EXPECT_TRUE(r.IsOpen()) << "left open for the player to close";
    EXPECT_EQ(r.HeaderStatus(), c.header_status);
    EXPECT_EQ(r.ModelCode(), 0u);
    EXPECT_EQ(r.layout(), RecordedFileReader::Layout::kNotRecognised);
    EXPECT_EQ(mask, 255);
  }
}

TEST(RecordedFileReader, NewLayoutFile) {
  // Step 2 without PAL gives the interval of 133 expected below; taken as milliseconds, 1000 / 133
  // is about 7.5, which agrees with the whole rate of 7 from StartEnd.
  const File f = MakeFile("new.264", NewHeader(0x01000207, 2, false));
  RecordedFileReader r;
  uint16_t mask = 0;
  ASSERT_EQ(r.Open(f.path.c_str(), &mask), kOk);
  EXPECT_EQ(r.layout(), RecordedFileReader::Layout::kNew);
  EXPECT_EQ(r.ModelCode(), 0x01000207u);
  EXPECT_EQ(r.StreamTypeCode(), 0x02079602u);
  EXPECT_EQ(r.FrameInterval(), 133);
  EXPECT_EQ(mask, 255) << "a new-layout file of this model names no channels";
  EXPECT_EQ(r.Length(), f.Size());
  EXPECT_EQ(r.CurrentPosition(), 512) << "on the first key frame";
  // Start and end: the short-form times of the first and the last key frame.
  const auto keys = f.Keys();
  // Each half of the byte is one decimal digit: 0x59 gives 5 * 10 + 9 = 59.
  auto bcd = [](uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 15)); };
  auto short_time = [&](const WrittenChunk* c) {
    const uint8_t* p = f.stream.bytes.data() + c->offset;
    // The chunk stores second, minute and hour in bytes 8, 9 and 10, the reverse of ClockTime's
    // order. The short form gives no date, so year, month and day are expected to be zero.
    return ClockTime{0, 0, 0, bcd(p[10]), bcd(p[9]), bcd(p[8])};
  };
  ClockTime start{}, end{};
  int fps = 0;
  r.StartEnd(&start, &end, &fps);
  EXPECT_EQ(start, short_time(keys.front()));
  EXPECT_EQ(end, short_time(keys.back()));
  EXPECT_EQ(fps, 7);
}

TEST(RecordedFileReader, OldLayoutFile) {
  const File f = MakeFile("old.264", OldHeader(0x01000202));
  RecordedFileReader r;
  uint16_t mask = 0;
  ASSERT_EQ(r.Open(f.path.c_str(), &mask), kOk);
  EXPECT_EQ(r.layout(), RecordedFileReader::Layout::kOld);
  EXPECT_EQ(r.ModelCode(), 0x01000202u);
  // The header lists channels 1 and 2, which become bits 0 and 1: 1 + 2 = 3.
  EXPECT_EQ(mask, 0x3);
  EXPECT_EQ(r.FrameInterval(), 40);
  ClockTime start{}, end{};
  // The frame rate pointer may be null when only the times are wanted.
  r.StartEnd(&start, &end, nullptr);
  EXPECT_EQ(start, (ClockTime{24, 3, 15, 10, 20, 30}));
  EXPECT_EQ(end, (ClockTime{24, 3, 15, 10, 20, 34}));
  // The header was kept process-wide.
  const auto kept = MediaLibraryContext::Get().LastOldLayoutHeader();
  // The comparison runs over the length of the kept header, so it covers just the start of the
  // file. It must follow this Open before another old-layout file is opened, as the kept copy is
  // shared by the process.
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), f.stream.bytes.begin()));
}

TEST(RecordedFileReader, ChannelMaskByModel) {
  struct Case {
    uint32_t model;
    std::vector<int> streams;  // stream numbers of the interleaved pictures
    // For 0x01000203 and 0x01000104 the mask follows the streams found: streams 0 and 2 give 1 + 4
    // = 5, streams 1 and 3 give 2 + 8 = 10, and stream 5 adds no bit. The second case shows the
    // contrast, as its stream 1 leaves the mask at 1.
    uint16_t mask;
  };
  const Case cases[] = {
      {0x01000101, {0}, 1},          {0x01000102, {0, 1}, 1},        {0x01000103, {0}, 15},
      {0x01000203, {0, 2}, 0x5},     {0x01000104, {1, 3, 5}, 0xA},   {0x01000205, {0}, 1},
      {0x01000206, {0, 1}, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model);
    // Pictures of each stream, one after another.
    mkstream::StreamWriter w;
    w.WriteHeader(NewHeader(c.model));
    for (std::size_t i = 0; i < 30; ++i) {
      mkstream::StreamOptions o;
      // The streams take turns: with {1, 3, 5} the pictures are numbered 1, 3, 5, 1 and so on. The
      // number belongs to a writer's options, so each picture gets a writer of its own and its
      // bytes are then appended to the file.
      o.stream_number = c.streams[i % c.streams.size()];
      mkstream::StreamWriter one(o);
      one.AddVideo(Video()[i], 1000 + i);
      w.AddRaw(one.stream().bytes);
    }
    RecordedFileReader r;
    uint16_t mask = 0;
    ASSERT_EQ(r.Open(WriteBytes("mask.264", w.stream().bytes).c_str(), &mask), kOk);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(r.CurrentPosition(), 512) << "the scan puts the position back";
  }
}

TEST(RecordedFileReader, ReadsTheWholeFile) {
  const File f = MakeFile("read.264", NewHeader(0x01000206), 30);
  RecordedFileReader r;
  std::vector<uint8_t> buffer(25600), all;
  int n = 1;
  EXPECT_FALSE(r.Read(buffer.data(), &n));
  ASSERT_EQ(r.Open(f.path.c_str(), nullptr), kOk);
  // Open leaves the position on the first key frame, past the header, so without this seek the
  // first 512 bytes would be missing from the comparison.
  ASSERT_EQ(r.SeekBytes(0, 0), kOk);
  for (;;) {
    // Read takes the room in the buffer through n and returns the bytes read through it, so n is
    // set again on each pass. The end of the file is a successful read of 0 bytes, not a failure.
    n = static_cast<int>(buffer.size());
    ASSERT_TRUE(r.Read(buffer.data(), &n));
    if (n == 0) break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  EXPECT_EQ(all, f.stream.bytes);
  EXPECT_EQ(r.CurrentPosition(), f.Size());
}

TEST(RecordedFileReader, FindsKeyFramesBothWaysUpToTheEnds) {
  const File f = MakeFile("find.264", NewHeader(0x01000207), 60);
  const auto keys = f.Keys();
  ASSERT_EQ(keys.size(), 3u);
  ASSERT_LT(f.Size() - static_cast<int64_t>(keys.back()->offset), RecordedFileReader::kSearchWindow)
      << "the last key frame lies in the last, partial, search window";
  RecordedFileReader r;
  ASSERT_EQ(r.Open(f.path.c_str(), nullptr), kOk);
  int64_t size = 0;
  // Begins at 1 because Open already stands on the first key frame, and a search does not find the
  // chunk it starts on.
  for (std::size_t k = 1; k < keys.size(); ++k) {
    ASSERT_TRUE(r.FindVideoChunk(false, &size)) << k;
    EXPECT_EQ(r.CurrentPosition(), static_cast<int64_t>(keys[k]->offset));
    // The size covers the whole chunk: 24 bytes of head, then the extra part, then the payload.
    EXPECT_EQ(size, static_cast<int64_t>(24 + keys[k]->extra_size + keys[k]->payload_size));
  }
  EXPECT_FALSE(r.FindVideoChunk(false, &size));
  EXPECT_EQ(r.CurrentPosition(), static_cast<int64_t>(keys.back()->offset)) << "position kept";
  // The test lowers k before the body runs, so with 3 key frames the body sees 1 and then 0, and
  // the unsigned counter is not used after it wraps.
  for (std::size_t k = keys.size() - 1; k-- > 0;) {
    ASSERT_TRUE(r.FindVideoChunk(true, &size)) << k;
    EXPECT_EQ(r.CurrentPosition(), static_cast<int64_t>(keys[k]->offset));
  }
  EXPECT_FALSE(r.FindVideoChunk(true, &size));
  EXPECT_EQ(r.CurrentPosition(), 512);
}

TEST(RecordedFileReader, SeekBytesStatusCodes) {
  const File f = MakeFile("seek.264", NewHeader(0x01000207), 30);
  const int64_t s = f.Size();
  RecordedFileReader r;
  EXPECT_EQ(r.SeekBytes(0, 0), kFailed) << "no file";
  ASSERT_EQ(r.Open(f.path.c_str(), nullptr), kOk);
  struct Case {
    int64_t from, value;
    int origin;
    int32_t result;
    int64_t lands;  // -1: position unchanged
  };
  // Origin 0 counts from the start, 1 from the current position and 2 from the end, where values
  // are negative. The limits differ: an absolute seek may land on the size s itself, but from 1000
  // a relative seek of s - 1000, which would land there too, is refused, and s - 1001 reaches the
  // last byte.
  const Case cases[] = {
      {1000, 0, 1, kNothingToDo, -1},      {1000, -1, 0, kSeekNegative, -1},  {1000, s + 1, 0, kFailed, -1},
      {1000, s, 0, kOk, s},                {1000, 5, 0, kOk, 5},              {1000, 1, 2, kSeekNegative, -1},
      {1000, -(s + 1), 2, kSeekBeyond, -1}, {1000, -s, 2, kOk, 0},            {1000, -10, 2, kOk, s - 10},
      {1000, -1001, 1, kSeekBeyond, -1},   {1000, -1000, 1, kOk, 0},          {1000, s - 1000, 1, kSeekBeyond, -1},
      {1000, s - 1001, 1, kOk, s - 1},     {1000, 10, 7, kNotServed, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " from " << c.origin);
    // Puts the reader back at the same place, so a case does not depend on where the one before it
    // landed.
    ASSERT_EQ(r.SeekBytes(c.from, 0), kOk);
    EXPECT_EQ(r.SeekBytes(c.value, c.origin), c.result);
    EXPECT_EQ(r.CurrentPosition(), c.lands < 0 ? c.from : c.lands);
  }
}

TEST(RecordedFileReader, SeekChunksSkipsVideoChunks) {
  const File f = MakeFile("chunks.264", NewHeader(0x01000207), 40);
  const auto video = f.stream.Video();
  RecordedFileReader r;
  ASSERT_EQ(r.Open(f.path.c_str(), nullptr), kOk);
  // A chunk seek stops after the payload of the last chunk it counts, not at the head of the next
  // one. Audio chunks in between are passed over without being counted.
  auto end_of = [](const WrittenChunk* c) { return static_cast<int64_t>(c->payload_offset + c->payload_size); };
  ASSERT_EQ(r.SeekChunks(3, 0), kOk);
  EXPECT_EQ(r.CurrentPosition(), end_of(video[2]));
  ASSERT_EQ(r.SeekChunks(2, 1), kOk);
  EXPECT_EQ(r.CurrentPosition(), end_of(video[4]));
  // Five of the 40 pictures are behind the position by now. A seek that runs out of chunks puts
  // the position back where it was.
  EXPECT_EQ(r.SeekChunks(36, 1), kFailed) << "only 35 left";
  EXPECT_EQ(r.CurrentPosition(), end_of(video[4]));
  ASSERT_EQ(r.SeekChunks(40, 0), kOk);
  EXPECT_EQ(r.CurrentPosition(), end_of(video[39]));
  ASSERT_EQ(r.SeekChunks(0, 0), kOk);
  EXPECT_EQ(r.CurrentPosition(), 0);
}

TEST(RecordedFileReader, SeekTimeLandsOnTheKeyFrameBefore) {
  const File f = MakeFile("time.264", OldHeader(0x01000202));
  const auto keys = f.Keys();
  RecordedFileReader r;
  ASSERT_EQ(r.Open(f.path.c_str(), nullptr), kOk);
  for (int second = 30; second <= 34; ++second) {
    SCOPED_TRACE(second);
    ASSERT_TRUE(r.SeekTime({24, 3, 15, 10, 20, static_cast<uint8_t>(second)}));
    // The target is the same share of the file as of the time span: second 31 gives a quarter of
    // the size, second 34 all of it. Multiplying before dividing keeps the rounding to the last
    // step.
    const int64_t proportional = (second - 30) * f.Size() / 4;
    int64_t expect = 512;
    for (const auto* k : keys)
      if (static_cast<int64_t>(k->offset) < proportional) expect = static_cast<int64_t>(k->offset);
    if (proportional <= 512) expect = proportional;  // nothing before the start: it stays
    EXPECT_EQ(r.CurrentPosition(), expect);
  }
  // One second after the start lands near the start: at or before 1 s of pictures.
  ASSERT_TRUE(r.SeekTime({24, 3, 15, 10, 20, 31}));
  EXPECT_LE(r.CurrentPosition(), static_cast<int64_t>(keys[1]->offset));
  EXPECT_FALSE(r.SeekTime({24, 3, 15, 10, 20, 29})) << "before the start";
  EXPECT_FALSE(r.SeekTime({24, 3, 15, 10, 20, 35})) << "after the end";
  // Only models that keep clock times seek by them.
  const File other = MakeFile("time_other.264", OldHeader(0x01000207), 30);
  RecordedFileReader o;
  ASSERT_EQ(o.Open(other.path.c_str(), nullptr), kOk);
  EXPECT_FALSE(o.SeekTime({24, 3, 15, 10, 20, 31}));
  // A start equal to the end cannot be divided.
  auto same = OldHeader(0x01000204);
  same.end = same.start;
  const File flat = MakeFile("time_flat.264", same, 30);
  RecordedFileReader fr;
  ASSERT_EQ(fr.Open(flat.path.c_str(), nullptr), kOk);
  // This time is both start and end, so it passes the range check and only the zero span can
  // refuse it.
  EXPECT_FALSE(fr.SeekTime({24, 3, 15, 10, 20, 30}));
}

TEST(RecordedFileReader, SkipRelative) {
  const File f = MakeFile("skip.264", NewHeader(0x01000207), 30);
  RecordedFileReader r;
  ASSERT_EQ(r.Open(f.path.c_str(), nullptr), kOk);
  r.SkipRelative(200000, false);
  EXPECT_EQ(r.CurrentPosition(), 512 + 200000);
  r.SkipRelative(1000, true);
  // Going back takes 102400 bytes more than asked: 200512 - 1000 - 102400 = 97112. The next skip
  // would pass the start and stops at 0.
  EXPECT_EQ(r.CurrentPosition(), 512 + 200000 - 1000 - 102400);
  r.SkipRelative(1000000, true);
  EXPECT_EQ(r.CurrentPosition(), 0);
}

TEST(RecordedFileReader, GrowingFiles) {
  const File f = MakeFile("growing.264", NewHeader(0x01000207), 100);
  const std::string path = f.path + ".part";
  {
    RecordedFileReader r;
    // With an unannounced file, Open succeeds without opening, so the caller has to ask IsOpen and
    // call Open again later.
    r.SetGrowing(RecordedFileReader::kGrowingUnannounced);
    EXPECT_EQ(r.Open(path.c_str(), nullptr), kOk) << "not announced yet: nothing is opened";
    EXPECT_FALSE(r.IsOpen());
    // The file appears and grows.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.stream.bytes.data()), 10000);
    // The reader looks at the file on disk, so the bytes must leave the stream's buffer before
    // LongEnough is asked.
    out.flush();
    EXPECT_FALSE(r.LongEnough());
    out.write(reinterpret_cast<const char*>(f.stream.bytes.data()) + 10000, 10480);
    out.flush();
    EXPECT_TRUE(r.LongEnough()) << "20480 bytes";
    r.SetGrowing(10000000);
    ASSERT_EQ(r.Open(path.c_str(), nullptr), kOk);
    // The announced length less 51200: 10000000 - 51200 = 9948800.
    EXPECT_EQ(r.Length(), 9948800);
    EXPECT_EQ(r.ModelCode(), 0x01000207u);
    // Seeks measure against the file on disk.
    EXPECT_EQ(r.SeekBytes(20480, 0), kOk);
    // Far below Length, yet one byte past the 20480 on disk, hence kSeekBeyond and not kFailed.
    EXPECT_EQ(r.SeekBytes(20481, 0), kSeekBeyond);
    // A small announced length never goes negative.
    r.SetGrowing(600);
    EXPECT_EQ(r.SeekBytes(0, 0), kOk);
    // 600 - 51200 would be negative and is held at 0. The seek to 1 below then fails against this
    // length, although the disk holds that byte.
    EXPECT_EQ(r.Length(), 0);
    EXPECT_EQ(r.SeekBytes(1, 0), kFailed);
  }
  RecordedFileReader r;
  r.SetGrowingPath(std::string(700, 'p').c_str());
  // A longer path is cut to 512 characters, not refused.
  EXPECT_EQ(r.GrowingPath().size(), 512u);
  r.SetGrowingPath(nullptr);
  EXPECT_TRUE(r.GrowingPath().empty());
}

}  // namespace
}  // namespace viruzudo
