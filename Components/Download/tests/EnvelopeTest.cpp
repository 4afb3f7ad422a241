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

TEST(EnvelopeTest, OpensOnlyWithTheSameSecret) {
  const std::string secret = Envelope::NewSecret();
  const std::string sealed = Envelope::Seal(secret, 42, "GET a b  c");
  const auto opened = Envelope::Open(secret, sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Tag, 42u);
  EXPECT_EQ(opened->Text, "GET a b  c");
  EXPECT_FALSE(Envelope::Open(Envelope::NewSecret(), sealed));
}

TEST(EnvelopeTest, RejectsEverythingElse) {
  const std::string secret = Envelope::NewSecret();
  const std::string bad[] = {
      "",
      "STATUS",
      secret,
      secret + " 1",                      // no text line
      secret + "\nSTATUS",                // no tag
      secret + " \nSTATUS",               // empty tag
      secret + " x1\nSTATUS",             // tag not a number
      secret + " 99999999999\nSTATUS",    // tag beyond 32 bits
      secret + "  1\nSTATUS",             // two blanks
      secret.substr(0, 31) + "X 1\nSTATUS",
      "\n" + secret + " 1\nSTATUS",
  };
  for (const auto& datagram : bad) EXPECT_FALSE(Envelope::Open(secret, datagram)) << datagram;
  EXPECT_FALSE(Envelope::Open("", Envelope::Seal("", 1, "STATUS")));
}

TEST(EnvelopeTest, EmptyTextIsStillADatagram) {
  const std::string secret = Envelope::NewSecret();
  const auto opened = Envelope::Open(secret, Envelope::Seal(secret, 0, ""));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Text, "");
}

}  // namespace
