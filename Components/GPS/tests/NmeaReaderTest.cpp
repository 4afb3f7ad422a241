/*
 * Feeds NMEA text in pieces to an NmeaReader and checks which sentences and error kinds come out.
 * FeedAll runs a list of pieces through one reader and gathers what each Feed call returns, and
 * the framing table and the split test compare those lists. The other tests call the reader
 * directly to check fields, the limit on held text and error wording. The reader keeps an
 * unfinished sentence between calls, so each table case and each split starts with a new one.
 */
#include <gtest/gtest.h>

#include "NmeaReader.h"
#include "TestData.h"

using namespace NBRGPS;
using NBRGPS::Testing::Sentence;

namespace {

struct Outcome {
  std::vector<std::string> sentences;
  std::vector<NmeaErrorKind> errors;
};

// The reader comes in by reference, so text left over from one piece is still there for the next.
// Sentences and errors go into separate lists, which drops their order relative to each other.
Outcome FeedAll(NmeaReader& reader, const std::vector<std::string>& chunks) {
  Outcome out;
  for (const auto& chunk : chunks) {
    NmeaReadResult r = reader.Feed(chunk);
    for (auto& s : r.sentences) out.sentences.push_back(s.text);
    for (auto& e : r.errors) out.errors.push_back(e.kind);
  }
  return out;
}

struct FramingCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> sentences;
  std::vector<NmeaErrorKind> errors;
};

const std::string kGll = Sentence("GPGLL,3542.1234,N,09731.5678,W,161229,A");
const std::string kGsv = Sentence("GPGSV,3,1,12,17,72,207,32");

}  // namespace

TEST(NmeaReaderTest, Framing) {
  using K = NmeaErrorKind;
  // The quotes after \x01 in the control byte case keep the digits 42 out of the hex escape. After
  // a "*" exactly two digits must follow: "*", "*4" and "*47x" are refused, while a sentence with
  // no "*" passes.
  const std::vector<FramingCase> cases = {
      {"CR LF", {kGll + "\r\n"}, {kGll}, {}},
      {"LF alone", {kGll + "\n"}, {kGll}, {}},
      {"CR alone", {kGll + "\r"}, {kGll}, {}},
      {"no line end yet", {kGll}, {}, {}},
      {"end in the next piece", {kGll, "\r\n"}, {kGll}, {}},
      {"several in one piece", {kGll + "\r\n" + kGsv + "\r\n" + kGll + "\r\n"}, {kGll, kGsv, kGll}, {}},
      {"no checksum", {"$GPGLL,1,2\r\n"}, {"$GPGLL,1,2"}, {}},
      {"lower-case checksum", {"$GPBOD,,T,,M,,*47\r\n", "$PGRMZ,2282,f,3*21\r\n"},
       {"$GPBOD,,T,,M,,*47", "$PGRMZ,2282,f,3*21"}, {}},
      {"stray text before the dollar", {",1.7,-30.40,M*7D\r\n" + kGll + "\r\n"}, {kGll}, {K::Unframed}},
      {"wrong checksum", {"$GPBOD,,T,,M,,*48\r\n" + kGsv + "\n"}, {kGsv}, {K::BadChecksum}},
      {"checksum cut off", {"$GPBOD,,T,,M,,*\r\n", "$GPBOD,,T,,M,,*4\r\n"}, {}, {K::BadChecksum, K::BadChecksum}},
      {"checksum with trailing text", {"$GPBOD,,T,,M,,*47x\r\n"}, {}, {K::BadChecksum}},
      {"cut short by the next dollar", {"$GPGGA,1932", "2" + kGsv + "\n"},
       {kGsv}, {K::Truncated}},
      {"control byte", {std::string("$GPGLL,35\x01" "42\r\n") + kGll + "\r\n"}, {kGll}, {K::BadCharacter}},
      {"high byte", {std::string("$GPGLL,35\xC3\xA9\r\n") + kGll + "\r\n"}, {kGll}, {K::BadCharacter}},
      {"overlong", {"$GPXXX," + std::string(300, '1') + "\r\n" + kGsv + "\r\n"}, {kGsv}, {K::Overlong}},
      {"blank lines", {"\r\n\r\n" + kGll + "\r\n\n"}, {kGll}, {}},
  };
  for (const auto& c : cases) {
    NmeaReader reader;
    const Outcome out = FeedAll(reader, c.chunks);
    EXPECT_EQ(out.sentences, c.sentences) << c.name;
    EXPECT_EQ(out.errors, c.errors) << c.name;
  }
}

TEST(NmeaReaderTest, EverySplitPointGivesTheSameSentences) {
  // The stray "junk" and the GGA sentence cut off by the next dollar make the stream yield errors
  // too, so their kinds are compared along with the sentences.
  const std::string stream = "junk" + kGll + "\r\n$GPGGA,12" + kGsv + "\n" + kGll + "\r\n";
  NmeaReader whole;
  const Outcome expected = FeedAll(whole, {stream});
  ASSERT_EQ(expected.sentences, (std::vector<std::string>{kGll, kGsv, kGll}));
  for (std::size_t a = 0; a <= stream.size(); ++a) {
    // The first cut takes every position, the second only every seventh from there on. With b
    // equal to a the middle piece is empty, so empty input is covered as well.
    for (std::size_t b = a; b <= stream.size(); b += 7) {
      NmeaReader reader;
      const Outcome out = FeedAll(reader, {stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)});
      ASSERT_EQ(out.sentences, expected.sentences) << "split at " << a << ", " << b;
      ASSERT_EQ(out.errors, expected.errors) << "split at " << a << ", " << b;
    }
  }
}

TEST(NmeaReaderTest, FieldsWithoutChecksumAndType) {
  NmeaReader reader;
  const NmeaReadResult r = reader.Feed(Sentence("GNGSA,A,3,,,1.8") + "\r\n" + "$PGRME,15.0\r\n");
  ASSERT_EQ(r.sentences.size(), 2u);
  // Empty fields keep their place, the first field keeps its dollar, and the checksum is not part
  // of the last one.
  EXPECT_EQ(r.sentences[0].fields, (std::vector<std::string>{"$GNGSA", "A", "3", "", "", "1.8"}));
  EXPECT_TRUE(r.sentences[0].hasChecksum);
  EXPECT_EQ(r.sentences[0].Type(), "GSA");
  EXPECT_EQ(r.sentences[1].fields, (std::vector<std::string>{"$PGRME", "15.0"}));
  EXPECT_FALSE(r.sentences[1].hasChecksum);
  EXPECT_EQ(r.sentences[1].Type(), "RME");
}

TEST(NmeaReaderTest, HoldsNoMoreThanOneSentenceWhateverArrives) {
  NmeaReader reader;
  // Binary noise or a stream without "$" or without line ends never piles up.
  std::size_t errors = 0;
  for (int i = 0; i < 1000; ++i) {
    errors += reader.Feed(std::string(100, 'x')).errors.size();
    EXPECT_EQ(reader.Pending(), 0u);
  }
  EXPECT_GT(errors, 0u);
  std::vector<NmeaErrorKind> kinds;
  // The dollar opens a sentence that no line end closes. It is reported as overlong once, not once
  // per piece.
  reader.Feed("$GPGGA");
  for (int i = 0; i < 1000; ++i) {
    for (const auto& e : reader.Feed(std::string(100, '1')).errors) kinds.push_back(e.kind);
    ASSERT_LE(reader.Pending(), NmeaReader::kMaxSentence);
  }
  EXPECT_EQ(kinds, std::vector<NmeaErrorKind>{NmeaErrorKind::Overlong});
  const NmeaReadResult r = reader.Feed("\r\n" + kGll + "\r\n");
  ASSERT_EQ(r.sentences.size(), 1u);
  EXPECT_EQ(r.sentences[0].text, kGll);
  EXPECT_TRUE(r.errors.empty());
}

TEST(NmeaReaderTest, ClearForgetsAPartialSentence) {
  NmeaReader reader;
  reader.Feed("$GPGLL,3542.1234,N");
  EXPECT_GT(reader.Pending(), 0u);
  reader.Clear();
  EXPECT_EQ(reader.Pending(), 0u);
  // Had the first half been kept, this would complete a sentence without a checksum, which the
  // reader accepts.
  const NmeaReadResult r = reader.Feed(",09731.5678,W,161229,A\r\n");
  EXPECT_TRUE(r.sentences.empty());
}

TEST(NmeaReaderTest, ErrorsDescribeTheRejectedInput) {
  NmeaReader reader;
  const NmeaReadResult r = reader.Feed("$GPBOD,,T,,M,,*48\r\n");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].Description(), "Checksum mismatch: $GPBOD,,T,,M,,*48");
}
