#include "Protocol.h"

#include <gtest/gtest.h>

#include "Error.h"
#include "Peers.h"
#include "Utils.h"

using namespace NBRDownload::Protocol;
using Platform::MakeDate;

using NBRDownloadTest::ErrorOf;

namespace {

TEST(ProtocolTest, DateTextOnTheWire) {
  struct Case {
    Platform::Date date;
    const char* text;
    const char* wire;
  };
  const Case cases[] = {
      {MakeDate(2026, 12, 14, 19, 5, 9), "12/14/2026 7:05:09 PM", "12%2F14%2F2026%207%3A05%3A09%20PM"},
      {MakeDate(2026, 12, 14), "12/14/2026", "12%2F14%2F2026"},
      {0, "12:00:00 AM", "12%3A00%3A00%20AM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateText(c.date), c.text);
    EXPECT_EQ(NBRDownload::Utils::URLEncode(DateText(c.date)), c.wire);
    EXPECT_DOUBLE_EQ(ReadDateText(c.text), c.date);
  }
}

TEST(ProtocolTest, GetLayout) {
  const Platform::Date date = MakeDate(2026, 12, 14, 19, 5, 9);
  const std::string url = "http%3A%2F%2Fh%2Fa%20b";
  const std::string day = "12%2F14%2F2026%207%3A05%3A09%20PM";
  struct Case {
    const char* name;
    GetRequest request;
    std::string wire;
  };
  const Case cases[] = {
      {"nothing extra", {"http://h/a b", "STWarnings", date, "", "", ""}, "GET " + url + " STWarnings " + day + "   "},
      {"user without password", {"http://h/a b", "m1", date, "joe", "", ""}, "GET " + url + " m1 " + day + "   "},
      {"password without user", {"http://h/a b", "m1", date, "", "pw", ""}, "GET " + url + " m1 " + day + "   "},
      {"credentials", {"http://h/a b", "m1", date, "joe", "p w", ""}, "GET " + url + " m1 " + day + " joe p%20w "},
      {"headers only", {"http://h/a b", "m1", date, "", "", "Cookie: a=1"},
       "GET " + url + " m1 " + day + "   Cookie%3A%20a%3D1"},
      {"everything", {"http://h/a b", "m1", date, "joe", "pw", "X: 1\r\nY: 2"},
       "GET " + url + " m1 " + day + " joe pw X%3A%201%0D%0AY%3A%202"},
      {"never-set date", {"ftp://h/f", "m2", 0, "", "", ""}, "GET ftp%3A%2F%2Fh%2Ff m2 12%3A00%3A00%20AM   "},
  };
  for (const auto& c : cases) {
    const std::string built = BuildGet(c.request);
    EXPECT_EQ(built, c.wire) << c.name;
    EXPECT_EQ(SplitFields(built).size(), 7u) << c.name;
    const GetRequest back = ReadGet(built);
    EXPECT_EQ(back.URL, c.request.URL) << c.name;
    EXPECT_EQ(back.ID, c.request.ID) << c.name;
    EXPECT_DOUBLE_EQ(back.LastUpdated, c.request.LastUpdated) << c.name;
    EXPECT_EQ(back.Headers, c.request.Headers) << c.name;
    const bool pair = !c.request.Username.empty() && !c.request.Password.empty();
    EXPECT_EQ(back.Username, pair ? c.request.Username : "") << c.name;
    EXPECT_EQ(back.Password, pair ? c.request.Password : "") << c.name;
  }
}

TEST(ProtocolTest, SplitKeepsEmptyFields) {
  EXPECT_EQ(SplitFields("a  b "), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitFields(""), (std::vector<std::string>{""}));
}

TEST(ProtocolTest, MalformedGetIsRefused) {
  EXPECT_EQ(ErrorOf([] { ReadGet("GET http%3A%2F%2Fh id 1%2F1%2F2026"); }), Platform::InvalidArgument);
  EXPECT_EQ(ErrorOf([] { ReadGet("GET u id d a b c extra"); }), Platform::InvalidArgument);
  EXPECT_EQ(ErrorOf([] { ReadGet("STATUS u id d a b c"); }), Platform::InvalidArgument);
  EXPECT_EQ(ErrorOf([] { ReadGet("GET u id notadate   "); }), Platform::TypeMismatch);
  EXPECT_EQ(ErrorOf([] { ReadGet("get u id 1%2F2%2F2026   "); }), 0);  // verbs in any case
}

TEST(ProtocolTest, ReadsReplies) {
  struct Case {
    const char* datagram;
    ReplyKind kind;
  };
  const Case cases[] = {
      {"Ready", ReplyKind::Other},
      {"", ReplyKind::Other},
      {"PROGRESS 512 0", ReplyKind::Progress},
      {"progress 1 2", ReplyKind::Progress},
      {"PROGRESS 1", ReplyKind::Malformed},
      {"PROGRESS x 2", ReplyKind::Malformed},
      {"COMPLETE 12%2F14%2F2026%207%3A05%3A09%20PM", ReplyKind::Complete},
      {"complete 12%2F14%2F2026", ReplyKind::Complete},
      {"COMPLETE garbage", ReplyKind::Malformed},
      {"COMPLETE", ReplyKind::Malformed},
      {"NOT_UPDATED", ReplyKind::NotUpdated},
      {"not_updated", ReplyKind::NotUpdated},
      {"ERROR 404 Not%20Found", ReplyKind::Error},
      {"ERROR 70000 big", ReplyKind::Malformed},
      {"ERROR -5 negative", ReplyKind::Error},
      {"ERROR", ReplyKind::Malformed},
      {"ERRORS 1 x", ReplyKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadReply(c.datagram).Kind, c.kind) << c.datagram;

  const Reply progress = ReadReply("PROGRESS 512 0");
  EXPECT_EQ(progress.Received, 512);
  EXPECT_EQ(progress.Total, 0);
  EXPECT_EQ(ReadReply("PROGRESS 99999999999 1").Received, 2147483647);
  EXPECT_DOUBLE_EQ(ReadReply("complete 12%2F14%2F2026%207%3A05%3A09%20PM").LastModified, MakeDate(2026, 12, 14, 19, 5, 9));
  const Reply error = ReadReply("ERROR 404 Not%20Found");
  EXPECT_EQ(error.ErrorCode, 404);
  EXPECT_EQ(error.Description, "Not Found");
}

TEST(ProtocolTest, RepliesAsSent) {
  EXPECT_EQ(ProgressReply(10, 20), "PROGRESS 10 20");
  EXPECT_EQ(ProgressReply(5'000'000'000, 0), "PROGRESS 2147483647 0");
  EXPECT_EQ(CompleteReply(MakeDate(2026, 12, 14)), "COMPLETE 12%2F14%2F2026");
  EXPECT_EQ(ErrorReply(502, "Unrecognized Protocol: file:///x. "),
            "ERROR 502 Unrecognized%20Protocol%3A%20file%3A%2F%2F%2Fx%2E%20");
}

TEST(ProtocolTest, LogsNeverShowPasswords) {
  const std::string url = NBRDownload::Utils::URLEncode("ftp://joe:topsecret@host/f");
  const struct {
    std::string datagram;
    std::string logged;
  } cases[] = {
      {"GET " + url + " m1 d joe topsecret hdr", "GET " + NBRDownload::Utils::URLEncode("ftp://joe:***@host/f") + " m1 d joe *** ***"},
      {"GET u m1 d   ", "GET u m1 d   "},
      {"STATUS", "STATUS"},
      {"GET", "GET"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Redacted(c.datagram), c.logged);
    EXPECT_EQ(Redacted(c.datagram).find("topsecret"), std::string::npos);
  }
}

TEST(ProtocolTest, AddressesAreMaskedWhateverThePasswordHolds) {
  const struct {
    std::string url;
    std::string masked;
  } cases[] = {
      {"ftp://joe:topsecret@host/f", "ftp://joe:***@host/f"},
      {"ftp://joe:top/secret@host/f", "ftp://joe:***@host/f"},
      {"http://joe:a/b/topsecret@host:8080/x?y=1", "http://joe:***@host:8080/x?y=1"},
      {"gopher://joe:topsecret@host/f", "gopher://joe:***@host/f"},
      {"mailto:joe:topsecret@host", "mailto:joe:***@host"},
      {"http://host:8080/a@b", "http://host:***@b"},  // more, never less
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://joe@host/f", "http://joe@host/f"},
      {"http://host/f", "http://host/f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskAddress(c.url), c.masked) << c.url;
    EXPECT_EQ(MaskAddresses("Failed: " + c.url + " refused"), "Failed: " + c.masked + " refused");
  }
  const Reply error = ReadReply(ErrorReply(502, "Unrecognized Protocol: gopher://joe:top/secret@host/f. "));
  EXPECT_EQ(error.Description, "Unrecognized Protocol: gopher://joe:***@host/f. ");
}

}  // namespace
