// The settings dialogs as the main window opens them.
#include "SettingsDialogs.h"

#include <QPushButton>
#include <QTreeWidget>

#include "CityWindow.h"
#include "Fixture.h"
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
  for (const char* command : {"SettingsApplication", "SettingsStormTracking", "GPSConfigure", "SettingsSAP"})
    form.dsMain.Command(command)->trigger();
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "6", "3", "SAPConfigForm"}));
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

}  // namespace
}  // namespace NBRClient::Testing
