/*
 * Turns the outcomes of a download queue into text for the operator. QueueReport picks the heading
 * and adds one OutcomeLine per download; OutcomeLine picks the language text by kind and sends the
 * three early ends through a shared helper. Values reach the texts in a fixed order, so changing
 * that order means changing the texts too.
 */
#include "playback/download_report.h"

#include <cstdio>

#include "base_services/lang_texts.h"
#include "base_services/size_text.h"

namespace palomer::playback {

std::string DurationText(std::int64_t ms, bool hours) {
  // Negative times count as 0 and parts of a second are cut: 3725900 ms gives "1:02:05", 59999 ms
  // gives "0:59".
  const std::int64_t s = ms < 0 ? 0 : ms / 1000;
  char text[32];
  if (s >= 3600 || hours)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return text;
}

std::int64_t ArrivedMs(const DownloadOutcome& o) {
  if (o.received_ms >= 0) return o.received_ms;
  // Without an announced size or a listed length there is nothing to measure the share against.
  if (o.expected == 0 || o.span_seconds <= 0) return 0;
  // 25 of 100 bytes of a 600 second recording give 150000 ms. More bytes than expected count as
  // the whole length.
  const double share = o.received >= o.expected ? 1.0 : static_cast<double>(o.received) / static_cast<double>(o.expected);
  return static_cast<std::int64_t>(share * static_cast<double>(o.span_seconds) * 1000.0);
}

namespace {

// A download that ended early: `key` with what arrived and the file kept,
// or `nothing_key` when no file was kept; `why` (when given) follows the
// file's name in both.
std::string EarlyEndLine(const DownloadOutcome& o, const TextOf& text, const char* key, const char* nothing_key,
                         const std::vector<FormatArg>& why = {}) {
  std::vector<FormatArg> args{o.file};
  args.insert(args.end(), why.begin(), why.end());
  // The text for nothing kept gets only the file's name and the reason.
  if (o.kept.empty()) return FillFormat(text(nothing_key), args);
  // The arrived time takes the hour form when the listed length does: "0:05:00" beside "1:00:00".
  args.insert(args.end(), {DurationText(ArrivedMs(o), o.span_seconds >= 3600), DurationText(o.span_seconds * 1000),
                           SizeText(o.received, SizeStyle::kShort), SizeText(o.expected, SizeStyle::kShort), o.kept});
  return FillFormat(text(key), args);
}

}  // namespace

std::string OutcomeLine(const DownloadOutcome& o, const TextOf& text) {
  using Kind = DownloadOutcome::Kind;
  const std::string arrived = DurationText(ArrivedMs(o));
  switch (o.kind) {
    case Kind::kComplete:
      return FillFormat(text("IDS_DOWN_FILE_COMPLETE"), {o.file, arrived, SizeText(o.received, SizeStyle::kShort)});
    case Kind::kCutShort:
      return EarlyEndLine(o, text, "IDS_DOWN_FILE_CUTSHORT", "IDS_DOWN_FILE_NOTHING");
    case Kind::kSilent:
      // The wait is shown as a time: 90 seconds become "1:30".
      return EarlyEndLine(o, text, "IDS_DOWN_FILE_SILENT", "IDS_DOWN_FILE_SILENT_NOTHING",
                          {DurationText(static_cast<std::int64_t>(o.wait_seconds) * 1000)});
    case Kind::kStopped:
      return EarlyEndLine(o, text, "IDS_DOWN_FILE_STOPPED", "IDS_DOWN_FILE_STOPPED_NOTHING");
    case Kind::kWriteFailed:
      if (o.kept.empty()) return FillFormat(text("IDS_DOWN_FILE_NOTSAVED"), {o.file});
      return FillFormat(text("IDS_DOWN_FILE_WRITEFAILED"),
                        {o.file, arrived, SizeText(o.received, SizeStyle::kShort), o.kept});
    case Kind::kNotStarted:
      break;
  }
  // The reason is filled in first, then set into the line as one value.
  const std::string reason = FillFormat(text(o.failure.key.c_str()), {o.failure.value});
  return FillFormat(text("IDS_DOWN_FILE_NOTSTARTED"), {o.file, reason});
}

std::string QueueReport(const std::vector<DownloadOutcome>& outcomes, const TextOf& text) {
  // An empty queue keeps this true and gets the heading for a whole one.
  bool whole = true;
  for (const DownloadOutcome& o : outcomes) whole &= o.kind == DownloadOutcome::Kind::kComplete;
  std::string report = text(whole ? "IDS_DOWNRESULT" : "IDS_DOWNRESULT_INCOMPLETE");
  for (const DownloadOutcome& o : outcomes) report += "\n" + OutcomeLine(o, text);
  return report;
}

}  // namespace palomer::playback
