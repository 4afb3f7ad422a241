/*
 * Loads the demo settings file from the source tree, checks sample values and shows that saving it
 * loses nothing. The file is loaded with a program folder set, saved to a temporary folder, loaded
 * again and saved a second time, and both copies must hold the same text. The first copy is then
 * compared with the shipped file by flattening each into lines of path and value, which ignores
 * layout but not order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ConfigurationManager.h"
#include "Text.h"
#include "Xml.h"
#include "TestFiles.h"

namespace {

// The elements, attributes and texts of a document as one line each, blank text left out.
void Flatten(const Platform::XmlNode& node, const std::string& path, std::string& out) {
  // An element a with the attribute x set to 1 and a child b holding t gives "/a@x=1" and then
  // "/a/b=t".
  const std::string here = path + "/" + node.Name();
  for (const auto& [name, value] : node.Attributes()) out += here + "@" + name + "=" + value + "\n";
  const auto children = node.ChildElements();
  // Only an element without child elements reports its text, so the line breaks and indents
  // between children do not count.
  if (children.empty()) out += here + "=" + node.Text() + "\n";
  for (const auto& child : children) Flatten(child, here, out);
}

std::string Flattened(const std::string& text) {
  std::string out;
  Flatten(Platform::XmlDocument::Parse(text).Root(), "", out);
  return out;
}

using NBRConfig::ConfigurationManager;

const std::string kDemo = std::string(NBR_SOURCE_DIR) + "/demo/app.config";

TEST(DemoConfigTest, LoadsResolvedAndSavesWithoutLoss) {
  ConfigurationManager m;
  m.AppConfig->AppPath = "/opt/nimbrel-demo";
  m.Load(kDemo);
  EXPECT_EQ(m.AppConfig->MapProject, "/opt/nimbrel-demo/data/usa.ttkgp");
  EXPECT_EQ(m.AppConfig->DefaultCatalog, "/opt/nimbrel-demo/catalogs/demo.nbr");
  EXPECT_EQ(m.PerimeterConfig->Filepath, "/opt/nimbrel-demo/perimeters.xml");
  EXPECT_EQ(m.LayerConfig->Filepath, "/opt/nimbrel-demo/layers.xml");
  EXPECT_EQ(m.ConnConfig->UDPServerHost, "127.0.0.1");
  EXPECT_GT(m.ConnConfig->UDPServerPort, 0);
  const auto& st = *m.STConfig;
  EXPECT_EQ(st.WarningConfig->URL, "http://127.0.0.1:8643/feeds/Warnings.xml");
  EXPECT_TRUE(st.WarningConfig->Checked);
  EXPECT_EQ(st.WarningConfig->Tornado->Color, 255);
  EXPECT_EQ(st.WarningConfig->Tornado->AlertSound, "/opt/nimbrel-demo/sounds/tornado_warning.wav");
  EXPECT_EQ(st.OutlookConfig->DownloadInterval, 60);
  EXPECT_EQ(st.StormAttributesConfig->ViewFilter->StateCollection->Count(), 3);
  EXPECT_EQ(st.METARConfig->WindColorCollection->Count(), 4);
  EXPECT_EQ(st.METARConfig->TempColorCollection->Item(1)->Value, -20);

  NBRConfigTest::TempFolder folder;
  const std::string copy = folder.File("app.config");
  EXPECT_TRUE(m.Save(copy));
  EXPECT_TRUE(NBRConfigTest::XmllintAccepts(copy));
  ConfigurationManager again;
  // The same program folder as before, so that the second round starts from equal conditions.
  again.AppConfig->AppPath = m.AppConfig->AppPath;
  again.Load(copy);
  const std::string copy2 = folder.File("again.config");
  EXPECT_TRUE(again.Save(copy2));
  EXPECT_EQ(NBRConfigTest::ReadText(copy2), NBRConfigTest::ReadText(copy));

  // Nothing of the shipped file is lost: the saved file holds the same elements and values,
  // with the program folder where the placeholder stood.
  const std::string saved = Platform::ReplaceAll(NBRConfigTest::ReadText(copy), "/opt/nimbrel-demo", "{app_path}");
  const std::string shipped = Flattened(NBRConfigTest::ReadText(kDemo));
  // Guards the comparison below against passing on two nearly empty results.
  EXPECT_GT(std::count(shipped.begin(), shipped.end(), '\n'), 400);
  EXPECT_EQ(Flattened(saved), shipped);
}

}  // namespace
