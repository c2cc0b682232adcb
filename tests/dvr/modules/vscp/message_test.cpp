// Text messages: building request headers byte for byte, parsing start lines
// and header fields, and the refusals of malformed headers.
#include <gtest/gtest.h>

#include <string>

#include "modules/vscp/dataproc/vscp_message.h"
#include "modules/vscp/vscp_status.h"

namespace vscp {
namespace {

// The word that tells the two kinds apart when parsing: as the first word it makes a reply, as the
// third a request.
const char* kToken = "MCTP/1.0";

TEST(VscpMessage, BuildsRequestHeaderFieldByField) {
  VscpMessage msg(VscpMessageKind::Request);
  QZ_VSCP_DataProc_Msg_SetStartWords(msg, "REMOTE", "QZ_ZOPT_DEV_GetDeviceInfo", kToken);
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "CSeq", "1");
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Accept", "text/HDP");
  // A field without a value keeps its line and its colon, with nothing after it.
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Empty", std::nullopt);
  std::string header;
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_Build(msg, &header), 0);
  EXPECT_EQ(header,
            "REMOTE QZ_ZOPT_DEV_GetDeviceInfo MCTP/1.0\r\nCSeq:1\r\nAccept:text/HDP\r\nEmpty:\r\n\r\n");
}

TEST(VscpMessage, AbsentStartWordsKeepTheirSpaces) {
  VscpMessage msg(VscpMessageKind::Reply);
  // The two missing words are left empty but their separators are written, which gives the two
  // spaces before the line end.
  QZ_VSCP_DataProc_Msg_SetStartWords(msg, kToken, nullptr, nullptr);
  std::string header;
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_Build(msg, &header), 0);
  EXPECT_EQ(header, "MCTP/1.0  \r\n\r\n");
}

TEST(VscpMessage, RefusesAHeaderTooLongForTheBuffer) {
  VscpMessage msg;
  // The long string is a temporary, gone before Build runs, so the message has to hold a copy of
  // its words.
  QZ_VSCP_DataProc_Msg_SetStartWords(msg, "REMOTE", std::string(2100, 'm').c_str(), kToken);
  std::string header = "untouched";
  EXPECT_EQ(QZ_VSCP_DataProc_Msg_Build(msg, &header), kHeaderTooLong);
  // The caller's string is written only on success.
  EXPECT_EQ(header, "untouched");
  EXPECT_EQ(QZ_VSCP_DataProc_Msg_SetHeadField(msg, "", "v"), kBadArgument);
}

// The kind and the words matter only when the result is 0. A null word means the parser must
// report it as absent, not as empty text.
struct StartLineCase {
  const char* header;
  int result;
  VscpMessageKind kind;
  const char* words[3];
};

class StartLines : public ::testing::TestWithParam<StartLineCase> {};

TEST_P(StartLines, ParseAsTheProtocolSays) {
  const auto& c = GetParam();
  VscpMessage msg;
  // The parser takes header and body separately; the empty body keeps these rows to the start line
  // and the fields.
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_Parse(c.header, {}, kToken, &msg), c.result) << c.header;
  if (c.result != 0) {
    EXPECT_TRUE(msg.fields.empty());
    return;
  }
  EXPECT_EQ(msg.kind, c.kind);
  for (int i = 0; i < 3; ++i) {
    if (c.words[i]) {
      ASSERT_TRUE(msg.words[i].has_value()) << i;
      EXPECT_EQ(*msg.words[i], c.words[i]);
    } else {
      EXPECT_FALSE(msg.words[i].has_value()) << i;
    }
  }
}

// Runs of spaces before a word are skipped, and the third word takes the rest of the line, so Not
// Found stays whole. The token is matched with its case: mctp/1.0 is refused. A line of spaces is
// a bad start line, whereas an empty line or no text at all means there are no header lines. A
// field name with nothing left after trimming is refused like a line without a colon.
INSTANTIATE_TEST_SUITE_P(
    Table, StartLines,
    ::testing::Values(
        StartLineCase{
            "MCTP/1.0 200 OK\r\nCSeq:1\r\n\r\n", 0, VscpMessageKind::Reply, {"MCTP/1.0", "200", "OK"}},
        StartLineCase{"   MCTP/1.0   404   Not Found\r\n\r\n",
                      0,
                      VscpMessageKind::Reply,
                      {"MCTP/1.0", "404", "Not Found"}},
        StartLineCase{"MCTP/1.0 200\r\n\r\n", 0, VscpMessageKind::Reply, {"MCTP/1.0", "200", nullptr}},
        StartLineCase{"MCTP/1.0\r\n\r\n", 0, VscpMessageKind::Reply, {"MCTP/1.0", nullptr, nullptr}},
        StartLineCase{"REMOTE QZ_ZOPT_DEV_SaveFlash MCTP/1.0\r\n\r\n",
                      0,
                      VscpMessageKind::Request,
                      {"REMOTE", "QZ_ZOPT_DEV_SaveFlash", "MCTP/1.0"}},
        StartLineCase{"HTTP/1.1 200 OK\r\n\r\n", kBadStartLine, {}, {}},
        StartLineCase{"mctp/1.0 200 OK\r\n\r\n", kBadStartLine, {}, {}},
        StartLineCase{"    \r\n\r\n", kBadStartLine, {}, {}},
        StartLineCase{"\r\n\r\n", kNoHeaderLines, {}, {}}, StartLineCase{"", kNoHeaderLines, {}, {}},
        StartLineCase{"MCTP/1.0 200 OK\r\nCSeq:1\r\nNoColonHere\r\n\r\n", kBadHeaderLine, {}, {}},
        StartLineCase{"MCTP/1.0 200 OK\r\n  : value\r\n\r\n", kBadHeaderLine, {}, {}}));

TEST(VscpMessage, TrimsFieldNamesAndValuesAndKeepsDuplicatesInOrder) {
  // Ends with a line after the blank line, which no longer belongs to the header and must not
  // become a field.
  const std::string header =
      "MCTP/1.0 200 OK\r\n  Return-Code  :   0x10  \r\nEmpty:   "
      "\r\nDup:a\r\nDup:b\r\nCSeq:7\r\n\r\nIgnored:x\r\n";
  VscpMessage msg;
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_Parse(header, {}, kToken, &msg), 0);
  std::optional<std::string_view> v;
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_GetHeadField(msg, "Return-Code", &v), 0);
  EXPECT_EQ(v, "0x10");
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_GetHeadField(msg, "Empty", &v), 0);
  // Found but without a value, which is a different answer from kNoSuchField. Build writes such a
  // field as a bare name and colon.
  EXPECT_FALSE(v.has_value());
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_GetHeadField(msg, "Dup", &v), 0);
  // A lookup by name gives the first of the duplicates; the second can be reached only through the
  // list, where it stands at index 3.
  EXPECT_EQ(v, "a");
  // Field names are compared with their case.
  EXPECT_EQ(QZ_VSCP_DataProc_Msg_GetHeadField(msg, "return-code", &v), kNoSuchField);
  EXPECT_EQ(QZ_VSCP_DataProc_Msg_GetHeadField(msg, "Ignored", &v), kNoSuchField);
  ASSERT_EQ(msg.fields.size(), 5u);
  EXPECT_EQ(msg.fields[3].value, "b");

  VscpMessageKind kind;
  std::optional<std::string_view> first;
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_GetStatus(msg, &kind, &first), 0);
  EXPECT_EQ(kind, VscpMessageKind::Reply);
  EXPECT_EQ(first, "MCTP/1.0");
}

TEST(VscpMessage, KeepsTheBodyAndSurvivesZeroBytesInTheHeader) {
  // An array, not a pointer, so that sizeof counts past the zeros inside; the minus one drops the
  // terminator. A string made from a plain pointer would end after the O.
  const char raw[] = "MCTP/1.0 200 O\0K\r\nX-\0:1\r\n\r\n";
  const std::string header(raw, sizeof raw - 1);
  // Holds a blank line of its own, which must be kept as data.
  const uint8_t body[] = {0, 13, 10, 13, 10, 255};
  VscpMessage msg;
  ASSERT_EQ(QZ_VSCP_DataProc_Msg_Parse(header, body, kToken, &msg), 0);
  ASSERT_TRUE(msg.body.has_value());
  EXPECT_EQ(*msg.body, std::vector<uint8_t>(body, body + 6));
  // The O, the zero byte and the K.
  EXPECT_EQ(msg.words[2]->size(), 3u);
}

TEST(VscpMessage, RefusedParseLeavesTheMessageAsItWas) {
  VscpMessage msg;
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Kept", "1");
  // The good line A:1 comes before the bad one, so a parser that wrote straight into the message
  // would leave A behind and lose Kept.
  EXPECT_EQ(QZ_VSCP_DataProc_Msg_Parse("MCTP/1.0 200 OK\r\nA:1\r\nbad\r\n\r\n", {}, kToken, &msg),
            kBadHeaderLine);
  ASSERT_EQ(msg.fields.size(), 1u);
  EXPECT_EQ(msg.fields[0].name, "Kept");
}

}  // namespace
}  // namespace vscp
