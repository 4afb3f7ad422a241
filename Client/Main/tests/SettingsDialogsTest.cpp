// The settings dialogs as the main window opens them.
#include "SettingsDialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "CityWindow.h"
#include "Fixture.h"
#include "MapManager.h"
#include "PTAboutForm.h"
#include "QueueManager.h"
#include "SAPManager.h"

namespace NBRClient::Testing {
namespace {

class SettingsDialogsTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    SetUpPerimeters();
  }
  void SetUpPerimeters() {
    global->g_SAPManager = std::make_shared<NBRSAP::SAPManager>(settings);
    global->g_SAPManager->PerimeterCollection(std::make_shared<NBRSAP::PerimeterCollection>());
  }
};

TEST_F(SettingsDialogsTest, SettingsCommandsOpenTheConfigurationOnTheirPages) {
  WindowFactories windows;
  RegisterSettingsWindows(windows);
  MakeGlobal(std::move(windows));
  SetUpPerimeters();
  MainForm& form = Form();
  std::vector<std::string> shown;
  prompt->onModal = [&](QDialog& dialog) {
    if (auto* config = dynamic_cast<ConfigForm*>(&dialog))
      shown.push_back(std::to_string(config->CurrentPage()));
    else
      shown.push_back(dialog.objectName().toStdString());
    return QDialog::Rejected;
  };
  for (const char* command : {"SettingsApplication", "SettingsStormTracking", "GPSConfigure", "SettingsSAP",
                              "SettingsCustomLayers", "PosTrackSettings"})
    form.dsMain.Command(command)->trigger();
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "6", "3", "SAPConfigForm", "CustomLayersForm", "PosTrackConfig"}));
  EXPECT_NE(ConsoleText().find("Opening Configuration..."), std::string::npos);
}

TEST_F(SettingsDialogsTest, ThePerimeterEditorPicksCitiesFromTheCityList) {
  WriteText(folder / "cities.xml",
            "<cities><city title=\"Norman\" latitude=\"35.2226\" longitude=\"-97.4395\"/></cities>");
  global->g_ConfigurationManager->AppConfig->CityFile = (folder / "cities.xml").string();
  global->g_ConfigurationManager->PerimeterConfig->Filepath = (folder / "perimeters.config").string();
  MainForm& form = Form();
  std::vector<QString> opened;
  prompt->onModal = [&](QDialog& dialog) {
    opened.push_back(dialog.objectName());
    if (auto* config = dynamic_cast<ConfigForm*>(&dialog)) {
      config->findChild<QPushButton*>("PerimeterSettingsButton")->click();
    } else if (auto* list = dynamic_cast<SAPConfigForm*>(&dialog)) {
      list->AddButton()->click();
      list->OKButton()->click();
    } else if (auto* editor = dynamic_cast<SAPPerimeterConfigForm*>(&dialog)) {
      editor->CityButton()->click();
      editor->OKButton()->click();
    } else if (auto* picker = dynamic_cast<CityWindow*>(&dialog)) {
      QTreeWidgetItem* norman = picker->CityList->topLevelItem(0);
      emit picker->CityList->itemClicked(norman, 0);
    }
    return QDialog::Accepted;
  };
  ShowConfigForm(form, 41);
  EXPECT_EQ(opened, (std::vector<QString>{"ConfigForm", "SAPConfigForm", "SAPPerimeterConfigForm", "CityWindow"}));
  const auto& perimeters = *global->g_SAPManager->PerimeterCollection();
  ASSERT_EQ(perimeters.Count(), 1);
  EXPECT_EQ(perimeters.Item(1)->Latitude, 35.2226);
  EXPECT_EQ(perimeters.Item(1)->Longitude, -97.4395);
  EXPECT_TRUE(std::filesystem::exists(folder / "perimeters.config"));
}

TEST_F(SettingsDialogsTest, OneClickOnACityFillsTheProfileAndHidesThePicker) {
  WriteText(folder / "cities.xml",
            "<cities><city title=\"Norman\" latitude=\"35.2226\" longitude=\"-97.4395\"/></cities>");
  global->g_ConfigurationManager->AppConfig->CityFile = (folder / "cities.xml").string();
  MainForm& form = Form();
  std::vector<QString> opened;
  bool pickerShownAfterClick = true;
  QString lat, lon;
  prompt->onModal = [&](QDialog& dialog) {
    opened.push_back(dialog.objectName());
    if (auto* profile = dynamic_cast<PosTrackConfig*>(&dialog)) {
      profile->CityButton()->click();
      lat = profile->LatText()->text();
      lon = profile->LonText()->text();
    } else if (auto* picker = dynamic_cast<CityWindow*>(&dialog)) {
      picker->show();
      emit picker->CityList->itemClicked(picker->CityList->topLevelItem(0), 0);
      pickerShownAfterClick = picker->isVisible();
    }
    return QDialog::Rejected;
  };
  ShowPosTrackConfig(form);
  EXPECT_EQ(opened, (std::vector<QString>{"PosTrackConfig", "CityWindow"}));
  EXPECT_EQ(lat, "35.2226");
  EXPECT_EQ(lon, "-97.4395");
  EXPECT_FALSE(pickerShownAfterClick);
}

TEST_F(SettingsDialogsTest, TheIntroductionOpensTheProfileAndTheProfileReachesTheQueue) {
  MainForm& form = Form();
  // The catalog pane may have made the product's map and entry already.
  auto product = global->g_MapManager->MapCollection()->Item("STPosTrack");
  if (!product) {
    product = std::make_shared<NBRMap::Map>();
    product->ID = "STPosTrack";
    global->g_MapManager->MapCollection()->Add(product, "STPosTrack");
  }
  product->DownloadInterval = 5;
  auto entry = global->g_QueueManager->Item("STPosTrack");
  if (!entry) {
    entry = std::make_shared<NBRMap::Map>();
    entry->ID = "STPosTrack";
    global->g_QueueManager->Add(entry, "STPosTrack");
  }
  entry->LastUpdated = 0;
  std::vector<QString> opened;
  prompt->onModal = [&](QDialog& dialog) {
    opened.push_back(dialog.objectName());
    if (auto* intro = dynamic_cast<PTAboutForm*>(&dialog)) intro->Command1()->click();
    if (auto* profile = dynamic_cast<PosTrackConfig*>(&dialog)) {
      profile->PositionTrackingCheck()->setChecked(false);
      profile->OKButton()->click();
    }
    return dialog.result();
  };
  ShowPTAboutForm(form);
  EXPECT_EQ(opened, (std::vector<QString>{"PTAboutForm", "PosTrackConfig"}));
  // The profile's own tick wins over the introduction's.
  EXPECT_EQ(settings->Get("Nimbrel 2.5", "UserSettings", "PositionReporting"), "0");
  EXPECT_NE(entry->LastUpdated, 0);
}

}  // namespace
}  // namespace NBRClient::Testing
