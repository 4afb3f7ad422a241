// The custom-layer list and the layer dialog over a map manager of the test's own.
#include "CustomLayersForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "DialogsTest.h"
#include "MapManager.h"

namespace NBRClient::Testing {
namespace {

using Layers = NBRMap::LayerCollection;

// An extension counts only when a dot with letters after it follows the last separator, so the dot
// in "/data.v2/roads" or "C:\\maps.v2\\roads" names no format, and neither does the bare dot
// ending "roads.". Case does not matter: ".ShP" and ".shp" give the same text.
TEST(LayerFormatTest, TheExtensionNamesTheFormat) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/roads.shp", "ESRI Shapefile (*.SHP)"},
      {"/data/roads.ShP", "ESRI Shapefile (*.SHP)"},
      {"C:\\maps\\tiger.RT2", "Tiger/LINE (*.RTQ, *.RT2, *.RTZ, *.RTC2)"},
      {"/data/t.rtc2", "Tiger/LINE (*.RTQ, *.RT2, *.RTZ, *.RTC2)"},
      {"/data/photo.jpeg", "JPEG Image (*.JPG/*.JPEG)"},
      {"/data/photo.JPG", "JPEG Image (*.JPG/*.JPEG)"},
      {"/data/dem.tif", "TIFF/GeoTIFF Image (*.TIF/*.TIFF)"},
      {"/data/arc.e00", "ESRI ArcInfo Export (*.E00)"},
      {"/data/noextension", "(unknown)"},
      {"/data.v2/roads", "(unknown)"},
      {"C:\\maps.v2\\roads", "(unknown)"},
      {"/data/roads.", "(unknown)"},
      {"", "(unknown)"},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(CustomLayersConfigForm::FormatName(path), format) << path;
}

// Each test gets its own map manager beside the folder, configuration and prompt of DialogsTest.
// The list form reports to the outside through host callbacks that write to `calls`, and the layer
// dialog it opens is answered by a script on the prompt, so a test can drive both windows without
// a person.
class CustomLayersTest : public DialogsTest {
 protected:
  // The base must run first: it makes the folder and the configuration that the next lines use.
  void SetUp() override {
    DialogsTest::SetUp();
    maps = std::make_shared<NBRMap::MapManager>();
    config->LayerConfig->Filepath = (folder / "layers.xml").string();
    shapefile = folder / "roads.shp";
    // The temporary stream closes at the end of this statement, so the file is on disk before a
    // dialog looks for it. Only its existence counts, not its content.
    std::ofstream(shapefile) << "not read here";
  }
  // Gives back what Add returns rather than the local pointer; tests change and inspect the layer
  // through that result.
  std::shared_ptr<NBRMap::Layer> AddLayer(const std::string& title, bool active = true) {
    auto layer = std::make_shared<NBRMap::Layer>();
    layer->Title = title;
    layer->Filepath = shapefile.string();
    layer->IsActive = active;
    return maps->LayerCollection()->Add(layer);
  }
  // The callbacks share one vector, so a test can check their order across kinds as well as their
  // number. They capture the fixture, which must therefore outlive the form.
  CustomLayersForm::Host MakeListHost() {
    CustomLayersForm::Host host;
    host.MapManager = maps;
    host.Config = config;
    host.Prompt = &prompt;
    host.PopulateLayers = [this] { calls.push_back("PopulateLayers"); };
    host.RefreshCustomLayers = [this] { calls.push_back("RefreshCustomLayers"); };
    host.DeleteCustomLayer = [this](const std::string& title) { calls.push_back("Delete " + title); };
    return host;
  }
  // The layer dialog, when the list shows it: fills the boxes and presses a button.
  void Answer(const QString& title, const QString& path, bool ok = true) {
    // Captures by value, because the script runs later, when the form opens its dialog and the
    // arguments of Answer may be gone.
    prompt.onModal = [=](QDialog& dialog) {
      // A cast to a reference throws when another dialog is shown, so a script never fills the
      // wrong window.
      auto& editor = dynamic_cast<CustomLayersConfigForm&>(dialog);
      editor.TitleText()->setText(title);
      editor.FileText()->setText(path);
      (ok ? editor.OKButton() : editor.CancelButton())->click();
      // The click has already set the result, which is handed on as the answer of the modal call.
      return dialog.result();
    };
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto& layer : *maps->LayerCollection()) titles.push_back(layer->Title);
    return titles;
  }

  std::shared_ptr<NBRMap::MapManager> maps;
  std::filesystem::path shapefile;
  std::vector<std::string> calls;
};

// The cases share one form and one collection, so their order matters. Cancel, an empty path and
// an empty title each leave "Counties" alone; only the fourth case adds "Roads", and the row count
// must follow the collection every time.
TEST_F(CustomLayersTest, AddKeepsOnlyALayerWithTitleAndPath) {
  AddLayer("Counties");
  CustomLayersForm form(MakeListHost());
  const QString path = QString::fromStdString(shapefile.string());
  struct Case {
    QString title, path;
    bool ok;
    std::vector<std::string> titles;
  } cases[] = {
      {"Roads", path, false, {"Counties"}},
      {"Roads", "", true, {"Counties"}},
      {"", path, true, {"Counties"}},
      {"Roads", path, true, {"Counties", "Roads"}},
  };
  for (const Case& c : cases) {
    Answer(c.title, c.path, c.ok);
    form.AddButton()->click();
    EXPECT_EQ(Titles(), c.titles) << c.title.toStdString() << " " << c.path.toStdString() << " " << c.ok;
    EXPECT_EQ(form.LayerList()->topLevelItemCount(), static_cast<int>(c.titles.size()));
  }
  // The collection counts from 1 and the tree from 0, so Item(2) and topLevelItem(1) are both
  // "Roads".
  EXPECT_TRUE(maps->LayerCollection()->Item(2)->IsActive);
  EXPECT_EQ(form.LayerList()->topLevelItem(1)->checkState(0), Qt::Checked);
  // Nothing is saved before Apply.
  EXPECT_FALSE(std::filesystem::exists(config->LayerConfig->Filepath));
}

// OK judges each zoom box by itself: "abc" leaves the minimum at 3 while "12.5" replaces the
// maximum of 8, and the dialog is still accepted without complaint about the letters.
TEST_F(CustomLayersTest, ZoomBoxesKeepTheValueUnlessTheyHoldANumber) {
  const auto layer = AddLayer("Counties");
  layer->MinZoom = 3;
  layer->MaxZoom = 8;
  CustomLayersConfigForm editor({maps->LayerCollection(), &prompt, folder});
  editor.LoadLayer(layer);
  EXPECT_EQ(editor.MinZoomText()->text(), "3");
  EXPECT_EQ(editor.GISFormat()->text(), "ESRI Shapefile (*.SHP)");
  editor.MinZoomText()->setText("abc");
  editor.MaxZoomText()->setText("12.5");
  // The blanks at both ends must survive, since the query is stored exactly as typed.
  editor.QueryText()->setText("  STATE = 'OK' ");
  editor.OKButton()->click();
  EXPECT_EQ(layer->MinZoom, 3);
  EXPECT_EQ(layer->MaxZoom, 12.5);
  EXPECT_EQ(layer->Query, "  STATE = 'OK' ");
  EXPECT_EQ(editor.result(), QDialog::Accepted);
}

// "counties" clashes with "Counties" although the case differs, and the other three titles are
// reserved. The same dialog is used throughout, so a refused OK must leave both the layer and the
// dialog usable.
TEST_F(CustomLayersTest, TitlesOfOtherLayersAndFixedLayersAreRefused) {
  AddLayer("Counties");
  const auto layer = AddLayer("Roads");
  CustomLayersConfigForm editor({maps->LayerCollection(), &prompt, folder});
  editor.LoadLayer(layer);
  for (const char* title : {"counties", "_SAP", "_PosTrack", "Image3"}) {
    editor.TitleText()->setText(title);
    editor.OKButton()->click();
    EXPECT_EQ(layer->Title, "Roads") << title;
  }
  // Nothing clears the errors between titles, so there is one for each refusal and the first
  // belongs to "counties".
  EXPECT_EQ(prompt.errors.size(), 4u);
  EXPECT_TRUE(prompt.errors.front().contains("already exists"));
  // Its own title, and a name merely starting like a fixed one, are fine.
  editor.TitleText()->setText("Images of storms");
  editor.OKButton()->click();
  EXPECT_EQ(layer->Title, "Images of storms");
}

// There are three outcomes: a refused path gives one error and leaves the layer alone, a missing
// file is stored with one warning, and an existing file is stored silently.
TEST_F(CustomLayersTest, OnlyPathsThatAreNoFileAreRefusedAndAMissingFileIsWarnedAbout) {
  const auto layer = AddLayer("Roads");
  CustomLayersConfigForm editor({maps->LayerCollection(), &prompt, folder});
  editor.LoadLayer(layer);
  struct Case {
    std::string path;
    bool accepted, warned;
  };
  // The folder and "/dev/null" exist but are no regular files, so existence alone is not enough to
  // be accepted.
  const Case cases[] = {
      {"/vsicurl/http://example.invalid/a.shp", false, false},
      {"http://example.invalid/a.shp", false, false},
      {folder.string(), false, false},
      {"/dev/null", false, false},
      // A layer whose file has gone can still be renamed or kept.
      {(folder / "missing.shp").string(), true, true},
      {shapefile.string(), true, false},
      // A relative name is the file in the program folder, not in the working folder.
      {shapefile.lexically_relative(folder).string(), true, false},
      {"missing.shp", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    prompt.errors.clear();
    prompt.warnings.clear();
    // A known value before each case keeps a refused path from being compared with the one stored
    // by an earlier case.
    layer->Filepath = "before";
    editor.FileText()->setText(QString::fromStdString(c.path));
    editor.OKButton()->click();
    // The path is stored as typed: a relative "roads.shp" is looked up in the program folder but
    // not turned into a full path.
    EXPECT_EQ(layer->Filepath, c.accepted ? c.path : "before");
    EXPECT_EQ(prompt.errors.size(), c.accepted ? 0u : 1u);
    EXPECT_EQ(prompt.warnings.size(), c.warned ? 1u : 0u);
  }
}

TEST_F(CustomLayersTest, TheFilePickerShowsAllFilesAndKeepsTheBoxOnACancel) {
  const auto layer = AddLayer("Roads");
  CustomLayersConfigForm editor({maps->LayerCollection(), &prompt, folder});
  editor.LoadLayer(layer);
  // The picker takes these answers in turn: the first click gets a path, the second a cancel.
  prompt.files = {QString("/data/picked.shp"), std::nullopt};
  editor.FileButton_Click();
  EXPECT_EQ(editor.FileText()->text(), "/data/picked.shp");
  editor.FileButton_Click();
  EXPECT_EQ(editor.FileText()->text(), "/data/picked.shp");
  EXPECT_EQ(prompt.fileFilters, (std::vector<QString>{"All Files (*)", "All Files (*)"}));
}

// A tick reaches the layer at once, while the file, the deletions and the redraw wait for Apply.
TEST_F(CustomLayersTest, TicksChangeTheLayersAndApplySavesListsAndRedraws) {
  AddLayer("Counties");
  AddLayer("Roads");
  AddLayer("Rivers");
  CustomLayersForm form(MakeListHost());
  form.LayerList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(maps->LayerCollection()->Item(1)->IsActive);
  // Rename Roads, remove Rivers.
  form.LayerList()->setCurrentItem(form.LayerList()->topLevelItem(1));
  // The script must be in place before the click, which opens the dialog and needs its answer.
  Answer("Highways", QString::fromStdString(shapefile.string()));
  form.ModifyButton()->click();
  form.LayerList()->setCurrentItem(form.LayerList()->topLevelItem(2));
  form.RemoveButton()->click();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Counties", "Highways"}));
  form.ApplyButton()->click();
  // A renamed layer is deleted under its old title, so "Roads" is dropped although the layer lives
  // on as "Highways". "Rivers" comes first even though the rename was made earlier.
  EXPECT_EQ(calls, (std::vector<std::string>{"PopulateLayers", "Delete Rivers", "Delete Roads", "RefreshCustomLayers"}));
  const std::string saved = ReadBytes(config->LayerConfig->Filepath);
  EXPECT_NE(saved.find("Highways"), std::string::npos);
  EXPECT_EQ(saved.find("Rivers"), std::string::npos);
}

TEST_F(CustomLayersTest, NoRowDisablesTheRowButtonsAndAFailedSaveIsShown) {
  // The parent folder does not exist, so the save that OK attempts must fail.
  config->LayerConfig->Filepath = (folder / "no-such-folder" / "layers.xml").string();
  CustomLayersForm form(MakeListHost());
  EXPECT_FALSE(form.ModifyButton()->isEnabled());
  EXPECT_FALSE(form.RemoveButton()->isEnabled());
  // Clicking a disabled button does nothing in Qt, so the handlers are called directly to show
  // that they cope with no current row.
  form.ModifyButton_Click();
  form.RemoveButton_Click();
  EXPECT_TRUE(prompt.modals.empty());
  form.OKButton()->click();
  EXPECT_EQ(prompt.errors.size(), 1u);
  // A failed save ends the work before any callback, so the map is not redrawn from layers that
  // were not stored.
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(ConsoleText().find("CustomLayersForm:Apply"), std::string::npos);
}

// Events are processed between show and the picture so that layout and painting have happened
// before the drawn controls are checked.
TEST_F(CustomLayersTest, Screenshots) {
  AddLayer("Counties");
  AddLayer("Interstates", false);
  const auto layer = AddLayer("Rivers");
  layer->MinZoom = 2;
  layer->MaxZoom = 40;
  CustomLayersForm form(MakeListHost());
  form.show();
  QApplication::processEvents();
  const QImage list = Shot(form, "CustomLayersForm.png");
  // Stops the test here if rows are missing, since topLevelItem(0) would be null in an empty tree.
  ASSERT_EQ(form.LayerList()->topLevelItemCount(), 3);
  EXPECT_EQ(form.LayerList()->topLevelItem(0)->text(0), "Counties");
  EXPECT_TRUE(DrawnIn(list, form, *form.LayerList()));
  CustomLayersConfigForm editor({maps->LayerCollection(), &prompt, folder});
  editor.LoadLayer(layer);
  editor.show();
  QApplication::processEvents();
  const QImage edited = Shot(editor, "CustomLayersConfigForm.png");
  EXPECT_EQ(editor.TitleText()->text(), "Rivers");
  EXPECT_EQ(editor.MinZoomText()->text(), "2");
  EXPECT_EQ(editor.MaxZoomText()->text(), "40");
  for (const QWidget* box : {editor.TitleText(), editor.MinZoomText(), editor.MaxZoomText()})
    EXPECT_TRUE(DrawnIn(edited, editor, *box)) << box->objectName().toStdString();
}

}  // namespace
}  // namespace NBRClient::Testing
