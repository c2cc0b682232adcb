/*
 * Turns a VscpMessage into header text and received text back into a message. For sending, the
 * setters fill in the start words and fields, and Build renders them; the body takes no part in
 * that. For receiving, Parse cuts the start line into words, tells a request from a reply by the
 * place of the protocol token, and collects fields up to the blank line. GetHeadField and
 * GetStatus hand out views into the message, so it must stay alive and unchanged while they are
 * used.
 */
#include "modules/vscp/dataproc/vscp_message.h"

#include "modules/vscp/dataproc/line_split.h"
#include "modules/vscp/vscp_status.h"

namespace vscp {
namespace {

std::optional<std::string> CopyWord(const char* w) {
  // Keeps an absent word apart from an empty one; constructing a std::string from a null pointer
  // would be undefined.
  if (!w) return std::nullopt;
  return std::string(w);
}

void AppendLine(std::string& out, std::string_view a, std::string_view sep, std::string_view b) {
  out.append(a).append(sep).append(b).append("\r\n");
}

// Cuts the first line into at most three words: the first two end at a
// space, the third is the rest of the line; runs of spaces are skipped.
std::array<std::optional<std::string>, 3> SplitStartLine(std::string_view line) {
  // Words that the line does not reach stay nullopt, which Parse checks before it compares them.
  std::array<std::optional<std::string>, 3> words;
  auto skip = [&line] {
    const auto p = line.find_first_not_of(' ');
    line = p == std::string_view::npos ? std::string_view{} : line.substr(p);
  };
  for (int i = 0; i < 3; ++i) {
    skip();
    if (line.empty()) break;
    // The last word keeps its inner spaces: "MCTP/1.0 404 Not Found" gives "MCTP/1.0", "404" and
    // "Not Found".
    if (i == 2) {
      words[i] = std::string(line);
      break;
    }
    const auto end = line.find(' ');
    words[i] = std::string(line.substr(0, end));
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
  }
  return words;
}

}  // namespace

int QZ_VSCP_DataProc_Msg_SetStartWords(VscpMessage& msg, const char* first, const char* second,
                                       const char* third) {
  msg.words = {CopyWord(first), CopyWord(second), CopyWord(third)};
  return 0;
}

int QZ_VSCP_DataProc_Msg_SetHeadField(VscpMessage& msg, std::string_view name,
                                      std::optional<std::string_view> value) {
  if (name.empty()) return kBadArgument;
  VscpHeadField f{std::string(name), std::nullopt};
  if (value) f.value = std::string(*value);
  msg.fields.push_back(std::move(f));
  return 0;
}

int QZ_VSCP_DataProc_Msg_SetBody(VscpMessage& msg, std::optional<std::vector<uint8_t>> body) {
  msg.body = std::move(body);
  return 0;
}

int QZ_VSCP_DataProc_Msg_Build(const VscpMessage& msg, std::string* header) {
  if (!header) return kBadArgument;
  std::string out;
  out.reserve(256);
  // An absent word renders as nothing, but the spaces around it remain.
  auto word = [&msg](int i) -> std::string_view { return msg.words[i] ? *msg.words[i] : std::string_view{}; };
  out.append(word(0)).append(" ").append(word(1)).append(" ").append(word(2)).append("\r\n");
  for (const auto& f : msg.fields) AppendLine(out, f.name, ":", f.value ? *f.value : std::string_view{});
  out.append("\r\n");
  // The size includes the closing blank line. The text is built in a local, so a refusal leaves
  // *header untouched.
  if (out.size() >= kHeaderBufferSize) return kHeaderTooLong;
  *header = std::move(out);
  return 0;
}

int QZ_VSCP_DataProc_Msg_Parse(std::string_view header, std::span<const uint8_t> body,
                               std::string_view protocol, VscpMessage* msg) {
  if (!msg) return kBadArgument;
  std::string_view line, rest;
  if (!Dataproc_SplitLine(header, "\r\n", &line, &rest)) return kNoHeaderLines;

  VscpMessage parsed;
  parsed.words = SplitStartLine(line);
  // The third word is tested first, so a line with the token in both places counts as a request.
  if (parsed.words[2] && *parsed.words[2] == protocol) {
    parsed.kind = VscpMessageKind::Request;
  } else if (parsed.words[0] && *parsed.words[0] == protocol) {
    parsed.kind = VscpMessageKind::Reply;
  } else {
    return kBadStartLine;
  }

  // Ends at the blank line or at the end of the text, whichever comes first; one malformed field
  // before that refuses the whole message.
  while (Dataproc_SplitLine(rest, "\r\n", &line, &rest)) {
    std::string_view name;
    std::optional<std::string_view> value;
    if (!Dataproc_SplitHeaderField(line, &name, &value)) return kBadHeaderLine;
    QZ_VSCP_DataProc_Msg_SetHeadField(parsed, name, value);
  }
  // An empty body stays nullopt, so readers have to test msg.body before they use it.
  if (!body.empty()) parsed.body.emplace(body.begin(), body.end());
  *msg = std::move(parsed);
  return 0;
}

int QZ_VSCP_DataProc_Msg_GetHeadField(const VscpMessage& msg, std::string_view name,
                                      std::optional<std::string_view>* value) {
  if (!value) return kBadArgument;
  for (const auto& f : msg.fields) {
    // The comparison is case-sensitive, and of several fields with the same name the earliest
    // added is returned.
    if (f.name == name) {
      if (f.value) {
        *value = *f.value;
      } else {
        value->reset();
      }
      return 0;
    }
  }
  return kNoSuchField;
}

int QZ_VSCP_DataProc_Msg_GetStatus(const VscpMessage& msg, VscpMessageKind* kind,
                                   std::optional<std::string_view>* first_word) {
  if (!kind || !first_word) return kBadArgument;
  *kind = msg.kind;
  if (msg.words[0]) {
    *first_word = *msg.words[0];
  } else {
    first_word->reset();
  }
  return 0;
}

}  // namespace vscp
