#include "Envelope.h"

#include <gtest/gtest.h>

using NBRDownload::Envelope;

namespace {

TEST(EnvelopeTest, SecretsAreFreshAndWellFormed) {
  const std::string a = Envelope::NewSecret();
  const std::string b = Envelope::NewSecret();
  EXPECT_TRUE(Envelope::IsValidSecret(a));
  EXPECT_NE(a, b);
  EXPECT_FALSE(Envelope::IsValidSecret(""));
  EXPECT_FALSE(Envelope::IsValidSecret(a.substr(1)));
  EXPECT_FALSE(Envelope::IsValidSecret(std::string(32, 'G')));
}

TEST(EnvelopeTest, OpensOnlyWithTheSameSecretAndDirection) {
  const std::string secret = Envelope::NewSecret();
  const std::string sealed = Envelope::Seal(secret, 42, "GET a b  c");
  const auto opened = Envelope::Open(secret, sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Tag, 42u);
  EXPECT_EQ(opened->Text, "GET a b  c");
  EXPECT_FALSE(Envelope::Open(Envelope::NewSecret(), sealed));
  // A command reflected back is no reply, and the other way round.
  EXPECT_FALSE(Envelope::Open(secret, sealed, Envelope::Direction::Reply));
  const std::string reply = Envelope::Seal(secret, 42, "Ready", Envelope::Direction::Reply);
  EXPECT_TRUE(Envelope::Open(secret, reply, Envelope::Direction::Reply));
  EXPECT_FALSE(Envelope::Open(secret, reply));
}

// The seal is HMAC-SHA-256 of "<direction> <tag>\n<text>": fixed values, so that an engine and
// a client built apart still understand each other.
TEST(EnvelopeTest, TheSealIsTheKeyedHashOfDirectionTagAndText) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(Envelope::Seal(secret, 42, "GET a b  c"),
            "cc0dc73acabcb3573b2fecff743e7b432bf16c08334d1987efc9cc7dd2256f49 42\nGET a b  c");
  EXPECT_EQ(Envelope::Seal(secret, 7, "Ready", Envelope::Direction::Reply),
            "52937d2e3b4ccd344ed91d12b1e3692811f366ba96635859a3fc052c09339227 7\nReady");
}

TEST(EnvelopeTest, TheSecretNeverTravels) {
  const std::string secret = Envelope::NewSecret();
  const std::string sealed = Envelope::Seal(secret, 7, "STATUS");
  EXPECT_EQ(sealed.find(secret), std::string::npos);
  const size_t lineEnd = sealed.find('\n');
  ASSERT_EQ(lineEnd, 64u + 2u);  // MAC, blank, tag "7"
  EXPECT_EQ(sealed.substr(64, 3), " 7\n");
  EXPECT_EQ(sealed.substr(lineEnd + 1), "STATUS");
}

TEST(EnvelopeTest, AnyChangeBreaksTheSeal) {
  const std::string secret = Envelope::NewSecret();
  const std::string sealed = Envelope::Seal(secret, 12, "GET u m1 d   ");
  const size_t lineEnd = sealed.find('\n');
  const std::string header = sealed.substr(0, lineEnd);
  std::string flipped = sealed;
  flipped[3] = flipped[3] == 'a' ? 'b' : 'a';
  const std::string bad[] = {
      "",
      "STATUS",
      secret + " 1\nSTATUS",                                   // the secret itself is no seal
      flipped,                                                 // one digit of the MAC
      sealed + " ",                                            // the text lengthened
      sealed.substr(0, sealed.size() - 1),                     // the text shortened
      header.substr(0, 64) + " 13\n" + sealed.substr(lineEnd + 1),  // another tag
      header.substr(0, 64) + " 012\n" + sealed.substr(lineEnd + 1), // the tag padded
      header.substr(0, 64) + "  12\n" + sealed.substr(lineEnd + 1), // two blanks
      header,                                                  // no text line
      "\n" + sealed,
  };
  for (const auto& datagram : bad) EXPECT_FALSE(Envelope::Open(secret, datagram)) << datagram;
  EXPECT_FALSE(Envelope::Open("", Envelope::Seal("", 1, "STATUS")));
}

// A "GET" may carry the most bytes its client takes, sealed beside the tag: it opens with
// the limit, without one as 0, and any change to it, or a limit not as Seal writes it,
// breaks the seal.
TEST(EnvelopeTest, TheByteLimitTravelsSealedBesideTheTag) {
  const std::string secret = Envelope::NewSecret();
  const std::string sealed = Envelope::Seal(secret, 12, "GET u m1 d   ", Envelope::Direction::Command, 67108864);
  const size_t lineEnd = sealed.find('\n');
  EXPECT_EQ(sealed.substr(64, lineEnd - 64), " 12 67108864");
  const auto opened = Envelope::Open(secret, sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Tag, 12u);
  EXPECT_EQ(opened->ByteLimit, 67108864);
  EXPECT_EQ(opened->Text, "GET u m1 d   ");
  EXPECT_EQ(Envelope::Open(secret, Envelope::Seal(secret, 12, "STATUS"))->ByteLimit, 0);
  EXPECT_EQ(Envelope::Seal(secret, 12, "STATUS", Envelope::Direction::Command, 0), Envelope::Seal(secret, 12, "STATUS"));
  const std::string mac = sealed.substr(0, 64);
  const std::string text = sealed.substr(lineEnd);
  for (const char* header : {" 12 67108865", " 12", " 12 067108864", " 12 -1", " 12 0", " 12 67108864 ", " 12  67108864"})
    EXPECT_FALSE(Envelope::Open(secret, mac + header + text)) << header;
  EXPECT_FALSE(Envelope::Open(secret, Envelope::Seal(secret, 12, "STATUS", Envelope::Direction::Command, 0) + "x"));
}

TEST(EnvelopeTest, EmptyTextIsStillADatagram) {
  const std::string secret = Envelope::NewSecret();
  const auto opened = Envelope::Open(secret, Envelope::Seal(secret, 0, ""));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Text, "");
}

}  // namespace
