// The map window's tools as the main window wires them: a perimeter made on the map goes
// through the real perimeter editor, and the arrival-time dialog opens once, modeless.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTimer>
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

// Each test calls OpenMap first, so its commands act on an open demo map and on a perimeter
// manager of its own.
class MapWindowToolsTest : public MainFormTest {
 protected:
  DocumentForm& OpenMap() {
    // A new manager starts with no perimeters, which the counts of 0 and then 1 in the perimeter
    // test rely on.
    global->g_SAPManager = std::make_shared<NBRSAP::SAPManager>(settings);
    // Points the perimeter file into the test's folder, so that whether it exists shows if a save
    // took place.
    global->g_ConfigurationManager->PerimeterConfig->Filepath = (folder / "perimeters.xml").string();
    return OpenDemoMap();
  }
};

TEST_F(MapWindowToolsTest, APerimeterMadeOnTheMapGoesThroughTheEditor) {
  DocumentForm& w = OpenMap();
  // No context menu is opened here, so the point it would have left is set by hand, as the screen
  // position of longitude -97, latitude 40.
  const QPoint menu = w.GIS->MapToScreen({-97, 40});
  w.mMenuPointX = menu.x();
  w.mMenuPointY = menu.y();
  const std::filesystem::path file = folder / "perimeters.xml";

  // The handler plays the user inside the modal call, so the dialog is already finished when
  // trigger() returns. Without a CancelButton the dialog is rejected directly, which cancels it
  // too.
  prompt->onModal = [](QDialog& dialog) {
    dialog.findChild<QPushButton*>("CancelButton") ? dialog.findChild<QPushButton*>("CancelButton")->click()
                                                   : dialog.reject();
    return dialog.result();
  };
  Command("GISCreateSAP")->trigger();
  EXPECT_EQ(prompt->modals, std::vector<QString>{"SAPPerimeterConfigForm"});
  // A cancelled editor must leave neither a perimeter in memory nor a file on disk.
  EXPECT_EQ(global->g_SAPManager->PerimeterCollection()->Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));

  prompt->onModal = [](QDialog& dialog) {
    auto& editor = static_cast<SAPPerimeterConfigForm&>(dialog);
    // Only the name is filled in, so the range of 75 and the active flag checked below are what
    // the editor offers unasked.
    editor.findChild<QLineEdit*>("PerimeterNameText")->setText("Farm");
    editor.OKButton()->click();
    return dialog.result();
  };
  Command("GISCreateSAP")->trigger();
  // Stops the test here if nothing was added, before Item(1) is read; the collection counts from
  // 1.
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
  // Two triggers must give one dialog; the assertion also guards the dialogs[0] reads below.
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0]->isVisible());
  EXPECT_FALSE(dialogs[0]->isModal());
  dialogs[0]->CancelButton()->click();
  QApplication::processEvents();
}

// In the main window too, stop leaves its tool enabled; the next activation of a map window
// sets it from that window's animation.
TEST_F(MapWindowToolsTest, TheStopToolStaysEnabledUntilAMapWindowIsActivated) {
  DocumentForm& w = OpenMap();
  w.mMap->AnimationFrames = 2;
  QImage frame(64, 64, QImage::Format_RGB32);
  frame.fill(Qt::red);
  std::filesystem::create_directories(folder / "Cache");
  // This is the one frame written, numbered 2 to match AnimationFrames, and it is enough for play
  // to mark the animation loaded.
  ASSERT_TRUE(frame.save(QString::fromStdString((folder / "Cache" / "Plains_2.jpg").string()), "JPG"));
  Command("AnimationPlay")->trigger();
  ASSERT_TRUE(w.mAnimationLoaded);
  ASSERT_TRUE(Command("AnimationStop")->isEnabled());
  Command("AnimationStop")->trigger();
  // Lets events queued by the stop run before the state is checked.
  QApplication::processEvents();
  EXPECT_FALSE(w.mAnimationLoaded);
  EXPECT_FALSE(w.AnimationTimer->isActive());
  EXPECT_TRUE(Command("AnimationStop")->isEnabled());
  // Called directly in place of a real window activation; with the animation unloaded, it turns
  // the stop tool off.
  w.ActivateForm();
  EXPECT_FALSE(Command("AnimationStop")->isEnabled());
}

}  // namespace
