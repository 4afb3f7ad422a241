/*
 * Tests how XML text becomes a tree that can be asked for names, attributes and text, and how
 * files are read and replaced. Text goes in through XmlDocument::Parse, or from disk through
 * LoadFile, and the outcome is looked at through HasRoot, Root and Problem: refused input gives a
 * document without a root, not an exception. ReadRegularFile, called directly in the size test,
 * throws instead. Tests that need files share one folder per process, made at their start and
 * removed at their end, so they have to run one after another within a process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "AtomicFile.h"
#include "Error.h"
#include "FileBytes.h"
#include "RegularFile.h"
#include "Xml.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {
// The process id keeps test processes that run at the same time apart. A folder already there is
// accepted, so each test can call this again.
fs::path TempDir() {
  fs::path dir = fs::temp_directory_path() / ("nbr-xml-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(XmlTest, AbsentAttributeIsToldApartFromEmpty) {
  const XmlDocument doc = XmlDocument::Parse(R"(<root a="" b="x"><child>t<b>u</b></child></root>)");
  ASSERT_TRUE(doc.HasRoot());
  const XmlNode root = doc.Root();
  EXPECT_EQ(root.Attribute("a"), std::optional<std::string>(""));
  EXPECT_EQ(root.Attribute("b"), std::optional<std::string>("x"));
  EXPECT_EQ(root.Attribute("c"), std::nullopt);
  // Text() gathers from nested elements too: "t" stands in the child itself and "u" in the element
  // within it.
  EXPECT_EQ(root.FirstChild("child").Text(), "tu");
  EXPECT_FALSE(root.FirstChild("missing"));
  EXPECT_EQ(root.Attributes().size(), 2u);
  using View = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(root.AttributeViews(), (std::vector<View>{{"a", ""}, {"b", "x"}}));
  EXPECT_TRUE(root.FirstChild("child").AttributeViews().empty());
}

TEST(XmlTest, ChildNodesKeepTheirKinds) {
  const XmlDocument doc = XmlDocument::Parse("<r><!-- note --><?pi x?><e/>text<![CDATA[c]]></r>");
  const auto nodes = doc.Root().ChildNodes();
  // The text and the CDATA section next to it stay two nodes, which makes five. The assertion
  // stops the test before a shorter list is indexed.
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0].Kind(), XmlNodeKind::Comment);
  EXPECT_EQ(nodes[1].Kind(), XmlNodeKind::ProcessingInstruction);
  EXPECT_TRUE(nodes[2].IsElement());
  EXPECT_EQ(nodes[3].Kind(), XmlNodeKind::Text);
  EXPECT_EQ(nodes[4].Kind(), XmlNodeKind::CData);
  EXPECT_EQ(doc.Root().ChildElements().size(), 1u);
}

TEST(XmlTest, OnlyElementsMatchAName) {
  // Processing instructions of the same name stand before and after the element: a lookup by name
  // alone would return the first of them, and the list would hold three nodes instead of one.
  const XmlDocument doc = XmlDocument::Parse("<r><?cityfile x?><cityfile>cities.xml</cityfile><?cityfile y?></r>");
  EXPECT_TRUE(doc.Root().FirstChild("cityfile").IsElement());
  EXPECT_EQ(doc.Root().FirstChild("cityfile").Text(), "cities.xml");
  EXPECT_EQ(doc.Root().ChildElements("cityfile").size(), 1u);
  EXPECT_FALSE(XmlDocument::Parse("<r><?cityfile x?></r>").Root().FirstChild("cityfile"));
}

TEST(XmlTest, BrokenInputGivesNoRootNeverAPartialTree) {
  const fs::path dir = TempDir();
  const fs::path truncated = dir / "truncated.xml";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is loaded. The text breaks off after one complete warning, so a lenient parser would
  // have something to return.
  std::ofstream(truncated) << "<warnings><warning id=\"1\"><name>A</name></warning><warning>";
  EXPECT_FALSE(XmlDocument::LoadFile(truncated).HasRoot());
  EXPECT_FALSE(XmlDocument::LoadFile(dir / "missing.xml").HasRoot());
  EXPECT_FALSE(XmlDocument::Parse("").HasRoot());
  // Root() may be asked of a document that has none; the node it gives tests false.
  EXPECT_FALSE(XmlDocument::Parse("not xml").Root());
  fs::remove_all(dir);
}

TEST(XmlTest, EscapingRoundTrips) {
  // Holds the ampersand, both kinds of quotes and angle brackets. The double quote matters in the
  // attribute below, whose value it would otherwise end.
  const std::string nasty = R"(Tom & "Jerry" <b>'s)";
  const std::string text = "<r a=\"" + XmlEscapeAttribute(nasty) + "\">" + XmlEscapeText(nasty) + "</r>";
  const XmlDocument doc = XmlDocument::Parse(text);
  ASSERT_TRUE(doc.HasRoot());
  EXPECT_EQ(doc.Root().Attribute("a"), nasty);
  EXPECT_EQ(doc.Root().Text(), nasty);
}

TEST(XmlTest, ValuesOfOnlyBlanksSurvive) {
  const XmlDocument doc = XmlDocument::Parse("<r><password>   </password><empty></empty></r>");
  // The three blanks are the element's whole text, which a parser that drops whitespace-only text
  // would turn into an empty string.
  EXPECT_EQ(doc.Root().FirstChild("password").Text(), "   ");
  EXPECT_EQ(doc.Root().FirstChild("empty").Text(), "");
}

namespace {
// A depth of 2 gives "<a><a>x</a></a>": well formed at any depth, so depth is the only ground for
// refusing it.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}
}  // namespace

TEST(XmlTest, DeepNestingIsRefusedAtLoadWithoutRecursion) {
  // At the limit the text is read without recursion; beyond it there is no root.
  const XmlDocument deepest = XmlDocument::Parse(Nested(XmlDocument::kMaxDepth));
  ASSERT_TRUE(deepest.HasRoot());
  EXPECT_EQ(deepest.Depth(), XmlDocument::kMaxDepth);
  EXPECT_EQ(deepest.Root().Text(), "x");

  const fs::path dir = TempDir();
  // One level over the limit tests the bound itself; 100000 levels test that far deeper text is
  // refused too, without the stack running out.
  for (const int depth : {XmlDocument::kMaxDepth + 1, 100000}) {
    const XmlDocument parsed = XmlDocument::Parse(Nested(depth));
    EXPECT_FALSE(parsed.HasRoot()) << depth;
    EXPECT_NE(parsed.Problem().find("nested deeper"), std::string::npos) << parsed.Problem();
    std::ofstream(dir / "deep.xml") << Nested(depth);
    EXPECT_FALSE(XmlDocument::LoadFile(dir / "deep.xml").HasRoot()) << depth;
  }
  fs::remove_all(dir);
}

TEST(XmlTest, TextOfSiblingsAndNestingInDocumentOrder) {
  const XmlDocument doc = XmlDocument::Parse("<r>a<b>b<c>c</c><!--n-->d</b><e/>e<![CDATA[f]]></r>");
  EXPECT_EQ(doc.Root().Text(), "abcdef");
  EXPECT_EQ(doc.Root().FirstChild("b").Text(), "bcd");
  // Elements alone count towards the depth: r, b and c make 3, and the text in c adds none.
  EXPECT_EQ(doc.Depth(), 3);
}

TEST(XmlTest, AFifoOrAFolderIsRefusedWithoutBlocking) {
  const fs::path dir = TempDir();
  // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever:
  // that the load returns at all is part of the test.
  ASSERT_EQ(mkfifo((dir / "feed.xml").c_str(), 0600), 0);
  const XmlDocument fifo = XmlDocument::LoadFile(dir / "feed.xml");
  EXPECT_FALSE(fifo.HasRoot());
  EXPECT_NE(fifo.Problem().find("not a regular file"), std::string::npos) << fifo.Problem();
  EXPECT_FALSE(XmlDocument::LoadFile(dir).HasRoot());
  EXPECT_FALSE(XmlDocument::LoadFile(dir / "missing.xml").HasRoot());
  fs::remove_all(dir);
}

// A sparse file costs no disk; read, it would cost its whole size in memory.
TEST(XmlTest, AFileOverTheSizeBoundIsRefusedBeforeItIsRead) {
  const fs::path dir = TempDir();
  const struct {
    std::uintmax_t size;
    bool read;
  } table[] = {{kMaxLocalFileBytes, true}, {kMaxLocalFileBytes + 1, false}, {std::uintmax_t{2} << 30, false}};
  // The bound is inclusive: a file of exactly kMaxLocalFileBytes is read and one byte more is
  // refused. The last row is 2 GiB.
  for (const auto& row : table) {
    SCOPED_TRACE(row.size);
    const fs::path file = dir / "app.config";
    { std::ofstream(file) << "<settings/>"; }
    // Growing the file leaves a hole after the first bytes, which reads as zeros but counts in the
    // file's size.
    fs::resize_file(file, row.size);
    if (row.read) {
      EXPECT_EQ(ReadRegularFile(file).size(), row.size);
      continue;
    }
    try {
      ReadRegularFile(file);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 75);
      EXPECT_NE(e.Description().find("is " + std::to_string(row.size) + " bytes, larger than"), std::string::npos)
          << e.Description();
    }
    // LoadFile turns the same refusal into a document without a root, with the reason in
    // Problem().
    const XmlDocument doc = XmlDocument::LoadFile(file);
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_NE(doc.Problem().find("larger than"), std::string::npos) << doc.Problem();
  }
  fs::remove_all(dir);
}

// The check right before the replacing sees the whole new file; a no leaves the old file as
// it was and no temporary behind.
TEST(XmlTest, AWriteIsCheckedRightBeforeTheFileIsReplaced) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "refused");
    const fs::path dir = TempDir();
    const fs::path file = dir / "catalog.nbr";
    std::ofstream(file) << "old";
    std::string seen;
    // The callback's answer decides whether the file is replaced, and it comes back as the result.
    // Reading the temporary inside the callback shows that the new content is complete by then.
    const bool written = WriteFileAtomically(file, "new content", false, [&](const fs::path& temporary) {
      seen = NBRTest::ReadAll(temporary);
      return replace;
    });
    EXPECT_EQ(written, replace);
    EXPECT_EQ(seen, "new content");
    EXPECT_EQ(NBRTest::ReadAll(file), replace ? "new content" : "old");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    // One entry, the file itself, is left either way: the temporary was renamed or removed.
    EXPECT_EQ(entries, 1u);
    fs::remove_all(dir);
  }
}
