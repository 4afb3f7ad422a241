#include <gtest/gtest.h>

#include "ConfigurationManager.h"
#include "TestFiles.h"

namespace {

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

  NBRConfigTest::TempFolder folder;
  const std::string copy = folder.File("app.config");
  m.Save(copy);
  EXPECT_TRUE(NBRConfigTest::XmllintAccepts(copy));
  ConfigurationManager again;
  again.AppConfig->AppPath = m.AppConfig->AppPath;
  again.Load(copy);
  EXPECT_EQ(again.AppConfig->ToXML() + again.STConfig->ToXML() + again.GPSConfig->ToXML(),
            m.AppConfig->ToXML() + m.STConfig->ToXML() + m.GPSConfig->ToXML());
}

}  // namespace
