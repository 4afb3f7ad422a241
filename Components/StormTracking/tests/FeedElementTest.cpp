#include <gtest/gtest.h>

#include "Convert.h"
#include "FeedElement.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

// The direct reading of plain decimals must give exactly what the full conversion gives,
// and leave every other form to it.
TEST(FeedElementTest, PlainDecimalAgreesWithTheFullConversion) {
  for (const char* text : {"3512", "-97.45", "0", "-0", "0012.50", "35.123456789012", "999999999999999"}) {
    SCOPED_TRACE(text);
    const auto plain = FeedElement::PlainDecimal(text);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, Platform::ToDouble(text));
  }
  // Whole numbers round the same way on both roads.
  for (const char* text : {"12.5", "13.5", "-2.5", "32767.4", "1,234.5", " 7 "})
    EXPECT_EQ(FeedElement::ToInteger("attribute", "x", text), Platform::ToInteger(std::string_view(text))) << text;
  for (const char* text : {"", "-", "1.", ".5", "1,234", " 12", "1e3", "+5", "1.2.3", "12a", "1234567890123456", "--5", "-.5"})
    EXPECT_FALSE(FeedElement::PlainDecimal(text)) << text;
  // Whole numbers read without a double agree with the full conversion, and leave
  // anything longer or signed otherwise to it.
  for (const char* text : {"225", "-3", "0", "007", "32767", "-32768"})
    EXPECT_EQ(FeedElement::ToInteger("attribute", "x", text), Platform::ToInteger(std::string_view(text))) << text;
  for (const char* text : {"", "-", "+5", "1234567890", "12.0", " 1"}) EXPECT_FALSE(FeedElement::PlainWhole(text)) << text;
}

TEST(FeedElementTest, ErrorsNameTheAttribute) {
  const auto doc = Platform::XmlDocument::Parse(R"(<e a="1" b="x" c="70000"/>)");
  const FeedElement e(doc.Root());
  EXPECT_EQ(e.Double("a"), 1.0);
  struct Case {
    const char* name;
    int error;
  } cases[] = {{"missing", 94}, {"b", 13}, {"c", 6}};
  for (const Case& c : cases) {
    const auto error = ErrorOf([&] { e.Integer(c.name); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), c.error);
    EXPECT_NE(error->Description().find(std::string("\"") + c.name + "\""), std::string::npos) << error->Description();
  }
  // Asked out of order, every attribute is still found.
  EXPECT_EQ(e.Attribute("c"), "70000");
  EXPECT_EQ(e.Attribute("a"), "1");
  EXPECT_EQ(e.Attribute("b"), "x");
  EXPECT_FALSE(e.Attribute("d"));
}

}  // namespace
