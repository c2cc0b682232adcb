// The box at the end of a download queue, with the texts of every language
// file: the heading, a line per file for each outcome with its times, sizes
// and the file kept, and the times and sizes as the lines write them.
#include <gtest/gtest.h>

#include "base_services/lang_texts.h"
#include "playback/download_report.h"

namespace palomer::playback {
namespace {

// The returned function outlives this call, so the texts it reads are static: the lambda needs no
// capture and stays valid. With a plain local it would read a destroyed object.
TextOf English() {
  static const LangTexts texts(PALOMER_LANG_DIR, kLangEnglish);
  return [](const char* key) { return texts.Get(key); };
}

// A half-told case which the tests adjust: 600K of 3.0M received, 61500 ms written, a listed span
// of 125 seconds. The kept path, the failure and the wait stay at their defaults until a test sets
// them.
DownloadOutcome Outcome(DownloadOutcome::Kind kind) {
  DownloadOutcome o;
  o.kind = kind;
  o.file = "R240506_100000_0.avi";
  o.expected = 3u << 20;
  o.received = 600u << 10;
  o.received_ms = 61500;
  o.span_seconds = 125;
  return o;
}

TEST(DownloadReport, TimesAndSizesAsTheLinesWriteThem) {
  const std::pair<std::int64_t, const char*> times[] = {
      {-1, "0:00"}, {0, "0:00"}, {999, "0:00"}, {61500, "1:01"}, {3599999, "59:59"}, {3600000, "1:00:00"},
      {36061000, "10:01:01"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(DurationText(ms), text) << ms;
  // 796640 ms is 13:16 by itself; the second argument forces the hour field, so that two times in
  // one line have the same form.
  EXPECT_EQ(DurationText(796640, true), "0:13:16") << "beside a time of an hour or more";
  // Without a written time the listed span is shared out by the bytes.
  DownloadOutcome o = Outcome(DownloadOutcome::Kind::kCutShort);
  // A negative time means none was written. The estimate is then the listed span times received
  // over expected: 125000 ms * 614400 / 3145728 = 24414 ms, the fraction dropped.
  o.received_ms = -1;
  EXPECT_EQ(ArrivedMs(o), 24414);
  // With no listed span either there is nothing to share out, and the answer is zero.
  o.span_seconds = 0;
  EXPECT_EQ(ArrivedMs(o), 0);
}

TEST(DownloadReport, EachOutcomeInTheOperatorsWords) {
  using Kind = DownloadOutcome::Kind;
  DownloadOutcome cut = Outcome(Kind::kCutShort);
  cut.kept = "/d/IP_1/Download/R240506_100000_0.partial.avi";
  // It still has 600K received but no kept path, and its line says nothing arrived: the wording
  // follows the kept path, not the byte count.
  DownloadOutcome nothing = Outcome(Kind::kCutShort);
  DownloadOutcome failed = Outcome(Kind::kWriteFailed);
  failed.kept = cut.kept;
  // Without a kept path a write failure loses its time and size too, and the line says nothing
  // could be kept.
  DownloadOutcome lost = Outcome(Kind::kWriteFailed);
  DownloadOutcome whole = Outcome(Kind::kComplete);
  whole.received = whole.expected;
  DownloadOutcome refused = Outcome(Kind::kNotStarted);
  // The first string is the key of the text, the second the value written into it, here the 7 of
  // "(code 7)".
  refused.failure = {"IDS_DOWN_DEVICEERROR", "7"};
  DownloadOutcome gone = Outcome(Kind::kNotStarted);
  gone.failure = {"IDS_DOWN_UNREACHABLE", {}};
  DownloadOutcome long_cut = cut;
  // The span of an hour gives both times an hour field: 61500 ms becomes 0:01:01 beside 1:00:00,
  // where the shorter span of `cut` leaves it at 1:01.
  long_cut.span_seconds = 3600;
  DownloadOutcome silent = cut;
  silent.kind = Kind::kSilent;
  silent.wait_seconds = 15;
  DownloadOutcome silent_nothing = Outcome(Kind::kSilent);
  silent_nothing.wait_seconds = 15;
  DownloadOutcome stopped = cut;
  stopped.kind = Kind::kStopped;
  DownloadOutcome stopped_nothing = Outcome(Kind::kStopped);
  const std::pair<DownloadOutcome, const char*> cases[] = {
      {long_cut,
       "R240506_100000_0.avi: the device cut the download short. 0:01:01 of 1:00:00 (600K of 3.0M) arrived and "
       "is kept as /d/IP_1/Download/R240506_100000_0.partial.avi"},
      {cut,
       "R240506_100000_0.avi: the device cut the download short. 1:01 of 2:05 (600K of 3.0M) arrived and is "
       "kept as /d/IP_1/Download/R240506_100000_0.partial.avi"},
      {nothing, "R240506_100000_0.avi: the device cut the download short before any of it arrived."},
      {silent,
       "R240506_100000_0.avi: nothing arrived from the device for 0:15, so the download was ended. 1:01 of 2:05 "
       "(600K of 3.0M) arrived and is kept as /d/IP_1/Download/R240506_100000_0.partial.avi"},
      {silent_nothing,
       "R240506_100000_0.avi: nothing arrived from the device for 0:15, so the download was ended before any of "
       "it arrived."},
      {stopped,
       "R240506_100000_0.avi: the download was stopped on this computer. 1:01 of 2:05 (600K of 3.0M) arrived and "
       "is kept as /d/IP_1/Download/R240506_100000_0.partial.avi"},
      {stopped_nothing, "R240506_100000_0.avi: the download was stopped on this computer before any of it arrived."},
      {failed,
       "R240506_100000_0.avi: writing the file failed after 1:01 (600K); what was written is kept as "
       "/d/IP_1/Download/R240506_100000_0.partial.avi"},
      {lost, "R240506_100000_0.avi: writing the file failed; nothing could be kept."},
      {whole, "R240506_100000_0.avi: downloaded whole, 1:01, 3.0M."},
      {refused, "R240506_100000_0.avi: not downloaded. The device refused the download (code 7)."},
      {gone, "R240506_100000_0.avi: not downloaded. The device could not be reached."},
  };
  for (const auto& [outcome, line] : cases) EXPECT_EQ(OutcomeLine(outcome, English()), line);

  // The heading says finished when the files of the queue are whole; the lines follow in queue
  // order, with no newline after the last.
  EXPECT_EQ(QueueReport({whole, whole}, English()),
            "Download finished.\n" + OutcomeLine(whole, English()) + "\n" + OutcomeLine(whole, English()));
  // One whole file does not save the heading: the two others turn it into the warning, and the
  // whole file still gets its line.
  EXPECT_EQ(QueueReport({whole, gone, cut}, English()),
            "Not every file was downloaded whole:\n" + OutcomeLine(whole, English()) + "\n" +
                OutcomeLine(gone, English()) + "\n" + OutcomeLine(cut, English()));
}

// Translations may order their words freely, so the test looks for the filled-in values instead of
// comparing sentences. A placeholder missing from one language file shows up as a missing value.
TEST(DownloadReport, EveryLanguageFillsInEveryValue) {
  using Kind = DownloadOutcome::Kind;
  DownloadOutcome cut = Outcome(Kind::kCutShort);
  cut.kept = "/d/kept.partial.avi";
  DownloadOutcome silent = cut;
  silent.kind = Kind::kSilent;
  silent.wait_seconds = 15;
  DownloadOutcome stopped = cut;
  stopped.kind = Kind::kStopped;
  DownloadOutcome silent_nothing = Outcome(Kind::kSilent);
  silent_nothing.wait_seconds = 15;
  DownloadOutcome refused = Outcome(DownloadOutcome::Kind::kNotStarted);
  refused.failure = {"IDS_DOWN_NOTSTARTED_STATUS", "0x80070001"};
  for (int language : {kLangEnglish, kLangSimpleChinese, kLangTraditionalChinese, kLangRussian}) {
    SCOPED_TRACE(language);
    const LangTexts texts(PALOMER_LANG_DIR, language);
    const TextOf text = [&](const char* key) { return texts.Get(key); };
    for (const DownloadOutcome& o : {cut, silent, stopped}) {
      const std::string line = OutcomeLine(o, text);
      for (const char* value : {"R240506_100000_0.avi", "1:01", "2:05", "600K", "3.0M", "/d/kept.partial.avi"})
        EXPECT_NE(line.find(value), std::string::npos) << line << " lacks " << value;
    }
    // The line for nothing arrived has no times or sizes to look for, so the wait is checked
    // apart, for both forms of a silent end.
    for (const DownloadOutcome& o : {silent, silent_nothing}) {
      const std::string line = OutcomeLine(o, text);
      EXPECT_NE(line.find("0:15"), std::string::npos) << line << " lacks the wait";
    }
    EXPECT_NE(OutcomeLine(silent, text), OutcomeLine(cut, text));
    // Stopped and cut carry the same values, so their lines can differ by the sentence alone; a
    // language file repeating one text for both fails here.
    EXPECT_NE(OutcomeLine(stopped, text), OutcomeLine(cut, text));
    EXPECT_NE(OutcomeLine(refused, text).find("0x80070001"), std::string::npos);
  }
}

}  // namespace
}  // namespace palomer::playback
