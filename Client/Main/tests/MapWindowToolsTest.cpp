// The map window's tools as the main window wires them: a perimeter made on the map goes
// through the real perimeter editor, and the arrival-time dialog opens once, modeless.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "DocumentForm.h"
#include "ETASpeedForm.h"
#include "Fixture.h"
#include "SAPManager.h"
#include "SAPPerimeterConfigForm.h"
#include "VectorLayer.h"
#include "Viewer.h"

using namespace NBRClient;
using namespace NBRClient::Testing;

namespace {

class MapWindowToolsTest : public MainFormTest {
 protected:
  DocumentForm& OpenMap() {
    std::filesystem::copy(std::filesystem::path(NBR_SOURCE_DIR) / "demo" / "data", folder / "data",
                          std::filesystem::copy_options::recursive);
    global->g_SAPManager = std::make_shared<NBRSAP::SAPManager>(settings);
    global->g_ConfigurationManager->PerimeterConfig->Filepath = (folder / "perimeters.xml").string();
    auto map = std::make_shared<NBRMap::Map>();
    map->ID = "Plains";
    map->Title = "Plains";
    map->URL = "http://127.0.0.1:9/maps/plains.png";
    *map->Georeference = {49, 33, -90, -105};
    global->g_MapManager->MapCollection()->Add(map, "Plains");
    MainForm& form = Form();
    form.resize(1200, 900);
    global->g_MapManager->OpenMap("Plains");
    auto* window = qobject_cast<DocumentForm*>(form.MapDocuments().at(0));
    EXPECT_TRUE(window && window->bActive());
    return *window;
  }
};

TEST_F(MapWindowToolsTest, APerimeterMadeOnTheMapGoesThroughTheEditor) {
  DocumentForm& w = OpenMap();
  const QPoint menu = w.GIS->MapToScreen({-97, 40});
  w.mMenuPointX = menu.x();
  w.mMenuPointY = menu.y();
  const std::filesystem::path file = folder / "perimeters.xml";

  prompt->onModal = [](QDialog& dialog) {
    dialog.findChild<QPushButton*>("CancelButton") ? dialog.findChild<QPushButton*>("CancelButton")->click()
                                                   : dialog.reject();
    return dialog.result();
  };
  Command("GISCreateSAP")->trigger();
  EXPECT_EQ(prompt->modals, std::vector<QString>{"SAPPerimeterConfigForm"});
  EXPECT_EQ(global->g_SAPManager->PerimeterCollection()->Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));

  prompt->onModal = [](QDialog& dialog) {
    auto& editor = static_cast<SAPPerimeterConfigForm&>(dialog);
    editor.findChild<QLineEdit*>("PerimeterNameText")->setText("Farm");
    editor.OKButton()->click();
    return dialog.result();
  };
  Command("GISCreateSAP")->trigger();
  ASSERT_EQ(global->g_SAPManager->PerimeterCollection()->Count(), 1);
  const auto made = global->g_SAPManager->PerimeterCollection()->Item(1);
  EXPECT_EQ(made->Label, "Farm");
  EXPECT_EQ(made->Range, 75);
  EXPECT_TRUE(made->IsActive);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(w.GIS->GetVector("_SAP")->ShapeCount(), 13);
}

TEST_F(MapWindowToolsTest, TheSpeedDialogOpensOnceAndModeless) {
  OpenMap();
  Command("MapMeasureETA")->trigger();
  Command("MapMeasureETA")->trigger();
  const auto dialogs = Form().findChildren<ETASpeedForm*>();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0]->isVisible());
  EXPECT_FALSE(dialogs[0]->isModal());
  dialogs[0]->CancelButton()->click();
  QApplication::processEvents();
}

}  // namespace
