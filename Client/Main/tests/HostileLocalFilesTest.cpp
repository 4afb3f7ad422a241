// Local files that would hurt the client if read as they are: too large to hold, or a catalog
// that did not load and must not be written over.
#include <gtest/gtest.h>

#include <functional>

#include "CityWindow.h"
#include "Error.h"
#include "FilterTree.h"
#include "Fixture.h"
#include "RegularFile.h"
#include "SAPManager.h"

namespace NBRClient::Testing {
namespace {

namespace fs = std::filesystem;

// What loading the file said, thrown or written to the console.
std::string Outcome(const std::function<void()>& load, const std::function<std::string()>& console) {
  try {
    load();
  } catch (...) {
    return Platform::AsError(std::current_exception(), "test").Description();
  }
  return console();
}

TEST_F(MainFormTest, EveryLocalFileOverTheBoundIsRefusedWithItsSizeBeforeItIsRead) {
  const fs::path file = folder / "huge.xml";
  WriteText(file, "<catalog title=\"x\">");
  // Sparse: no disk, but its whole size in memory if it were read.
  const std::uintmax_t size = Platform::kMaxLocalFileBytes + 1;
  fs::resize_file(file, size);
  const std::string path = file.string();
  const struct {
    const char* kind;
    std::function<void()> load;
  } table[] = {
      {"settings", [&] { NBRConfig::ConfigurationManager().Load(path); }},
      {"catalog", [&] { NBRMap::MapManager().Load(path); }},
      {"custom layers", [&] { NBRMap::MapManager().LoadCustomLayers(path); }},
      {"perimeters", [&] { NBRSAP::SAPManager().Load(path); }},
      {"region filter", [&] { FilterTree().LoadFilterTree(path); }},
      {"cities", [&] { CityWindow cities(file); }},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.kind);
    const std::string said = Outcome(row.load, [this] { return ConsoleText(); });
    EXPECT_NE(said.find("is " + std::to_string(size) + " bytes, larger than the " +
                        std::to_string(Platform::kMaxLocalFileBytes)),
              std::string::npos)
        << said;
  }
}

// The empty tree a refused catalog leaves is not written over the user's file at exit; the
// file is also kept as a copy, and the console says so.
TEST_F(MainFormTest, ACatalogThatDidNotLoadIsNeverSavedOverAtExit) {
  const std::string demo = ReadText(fs::path(NBR_SOURCE_DIR) / "demo/catalogs/demo.nbr");
  std::string deep = "<catalog title=\"d\" lastupdated=\"6/1/2024 3:04:05 PM\" version=\"1.0\" checked=\"0\">";
  for (int i = 0; i < 150; ++i) deep += "<folder title=\"f\" checked=\"0\">";
  for (int i = 0; i < 150; ++i) deep += "</folder>";
  deep += "</catalog>";
  const struct {
    const char* kind;
    std::string text;
  } table[] = {
      {"a value out of range", Replaced(demo, "downloadinterval=\"60\"", "downloadinterval=\"40000\"")},
      {"cut short", demo.substr(0, demo.size() / 2)},
      {"nested too deep", deep},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.kind);
    const fs::path catalog = folder / "catalogs" / "mine.nbr";
    fs::remove_all(folder / "catalogs");
    WriteText(catalog, row.text);
    MakeGlobal({});
    // The shut-down releases the global's objects.
    const auto config = global->g_ConfigurationManager;
    const auto errors = global->g_ErrorController;
    config->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    EXPECT_NE(ConsoleText().find("Load Catalog error"), std::string::npos) << ConsoleText();
    form.Form_Unload();
    EXPECT_EQ(ReadText(catalog), row.text);
    EXPECT_EQ(ReadText(folder / "catalogs" / "mine.nbr.bad"), row.text);
    EXPECT_EQ(config->AppConfig->DefaultCatalog, catalog.string());
    const std::string console = errors->GetConsole()->GetOutput();
    EXPECT_NE(console.find("could not be loaded; it is not saved over and a copy is kept as mine.nbr.bad beside it."),
              std::string::npos)
        << console;
  }
}

// File > Save asks before it writes over a file it could not read; said yes, the tree goes
// to the file, and from then on also at exit.
TEST_F(MainFormTest, ARefusedCatalogIsWrittenOnlyWhenTheUserSaysSo) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    const fs::path catalog = folder / "catalogs" / "mine.nbr";
    WriteText(catalog, "<catalog title=");
    MakeGlobal({});
    prompt->questions.clear();
    prompt->yesNoAnswers = {yes};
    global->g_ConfigurationManager->AppConfig->DefaultCatalog = catalog.string();
    MainForm& form = Form();
    Command("FileSave")->trigger();
    ASSERT_EQ(prompt->questions.size(), 1u);
    EXPECT_EQ(prompt->questions[0].toStdString(),
              "The catalog " + catalog.string() + " could not be read. Save the catalog shown over it?");
    EXPECT_EQ(ReadText(catalog) == "<catalog title=", !yes);
    if (yes) fs::remove(catalog);
    form.Form_Unload();
    EXPECT_EQ(fs::exists(catalog), yes ? true : ReadText(catalog) == "<catalog title=");
  }
}

}  // namespace
}  // namespace NBRClient::Testing
