// The catalog pane as the main window hosts it: the shared tools reach it.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <fstream>

#include "CatalogPane.h"
#include "CatalogWindow.h"
#include "Fixture.h"

namespace NBRClient::Testing {
namespace {

// Drives the main form with the demo catalog and checks that commands triggered on it act on the
// catalog pane's current node, with ticks and the download queue changing together. Both tests set
// DefaultCatalog before they first call Form(), and then compare against the state that start
// leaves. The second test offers a catalog that is refused and expects the path to stay put.
TEST_F(MainFormTest, TheCatalogPaneLoadsTheDefaultCatalogAndAnswersTheSharedTools) {
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = (std::filesystem::path(NBR_SOURCE_DIR) / "demo/catalogs/demo.nbr").string();
  MainForm& form = Form();
  auto* pane = qobject_cast<CatalogWindow*>(form.wndCatalogWindow->widget());
  ASSERT_NE(pane, nullptr);
  EXPECT_NE(dynamic_cast<CatalogPane*>(pane), nullptr);
  ASSERT_NE(pane->FindNode("DemoSoutheast"), nullptr) << ConsoleText();
  auto& queue = *global->g_QueueManager;
  // DemoPlains is queued before any command runs, while DemoSoutheast is in the tree but not
  // queued, so its later entry can only come from the Download below.
  EXPECT_NE(queue.Item("DemoPlains"), nullptr);
  EXPECT_EQ(queue.Item("DemoSoutheast"), nullptr);

  // One "Download" reaches both panes; the queue pane has nothing selected.
  pane->CatalogTree()->setCurrentItem(pane->FindNode("DemoSoutheast"));
  Command("Download")->trigger();
  ASSERT_NE(queue.Item("DemoSoutheast"), nullptr);
  EXPECT_TRUE(CatalogWindow::IsTicked(pane->FindNode("DemoSoutheast")));

  pane->CatalogTree()->setCurrentItem(pane->FindNode("DemoGreatLakes"));
  Command("AddToQueue")->trigger();
  EXPECT_NE(queue.Item("DemoGreatLakes"), nullptr);
  EXPECT_NE(form.dsMain.FindPopup("CatalogWindowPopup"), nullptr);

  // Opening another catalog unticks the old one first: its maps leave the queue.
  dynamic_cast<CatalogPane*>(pane)->UncheckAll();
  // DemoPlains was queued by the start, not by a command here, so unticking must cover those maps
  // too.
  EXPECT_EQ(queue.Item("DemoPlains"), nullptr);
  // Unticking empties no part of the tree: the three top-level children remain.
  EXPECT_EQ(pane->GetStructure().Children.size(), 3u);
}

TEST_F(MainFormTest, ARefusedCatalogLeavesTheSavePathOnTheOldFile) {
  const std::filesystem::path demo = std::filesystem::path(NBR_SOURCE_DIR) / "demo/catalogs/demo.nbr";
  const std::filesystem::path old = folder / "old.nbr";
  {
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before FileOpen reads it.
    std::ofstream(old) << R"(<?xml version="1.0"?><catalog title="Old" lastupdated="6/1/2024 3:04:05 PM" version="1.0" checked="0"/>)";
  }
  global->g_ConfigurationManager->AppConfig->DefaultCatalog = demo.string();
  MainForm& form = Form();
  ASSERT_EQ(form.CatalogPath(), demo.string());
  // The answer has to be waiting before the command is triggered.
  prompt->files.push_back(QString::fromStdString(old.string()));
  Command("FileOpen")->trigger();
  EXPECT_NE(ConsoleText().find("Load Catalog error [-50]"), std::string::npos) << ConsoleText();
  EXPECT_EQ(form.CatalogPath(), demo.string());
}

}  // namespace
}  // namespace NBRClient::Testing
