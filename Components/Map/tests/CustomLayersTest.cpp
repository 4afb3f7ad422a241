/*
 * Checks how MapManager loads custom layers from an XML file and saves them again, mostly with
 * files written to a temporary folder. A load appends to the manager's current collection, expands
 * the program folder placeholder and stops at the first layer that fails, keeping those before it.
 * A save writes the collection out, and a second manager usually reads the result back as proof.
 * The manager also remembers a load that failed partway: the original is copied aside, and the
 * unasked save holds back until an asked save has written the file, so the order of calls on one
 * manager matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Error.h"
#include "ErrorOf.h"
#include "Paths.h"
#include "MapManager.h"
#include "Text.h"
#include "TempFolder.h"

using namespace NBRMap;

namespace {

const std::string kLayers = std::string(NBR_TEST_DATA) + "/layers.xml";

// The pointer needs no null check here: the layer getter puts an empty collection in place of a
// missing one.
std::vector<std::string> Titles(MapManager& manager) {
  std::vector<std::string> titles;
  for (const auto& layer : *manager.LayerCollection()) titles.push_back(layer->Title);
  return titles;
}

// The arguments go into the markup unescaped, so callers must pass text that is already valid XML
// content.
std::string OneLayer(const std::string& active, const std::string& filepath = "f", const std::string& minzoom = "1") {
  return "<layers><layer active=\"" + active + "\"><title>t</title><filepath>" + filepath + "</filepath><minzoom>" +
         minzoom + "</minzoom><maxzoom>2</maxzoom><query></query><render></render></layer></layers>";
}

}  // namespace

TEST(CustomLayersTest, FileReadsByNameInAnyOrder) {
  MapManager manager;
  // Set before the load, because the placeholder is expanded while the file is read and the layer
  // then holds the full path.
  manager.AppPath("/home/ann/nimbrel");
  manager.LoadCustomLayers(kLayers);
  ASSERT_EQ(Titles(manager), (std::vector<std::string>{"Counties & <roads> \"main\"", "Rivers"}))
      << "only the root's own layer elements are read";
  const Layer& counties = *manager.LayerCollection()->Item(1);
  EXPECT_TRUE(counties.IsActive);
  // Just the placeholder is replaced; the backslashes after it stay as written, even behind a
  // folder with forward slashes.
  EXPECT_EQ(counties.Filepath, "/home/ann/nimbrel\\data\\counties.shp");
  EXPECT_EQ(counties.MinZoom, 2.5);
  EXPECT_EQ(counties.MaxZoom, 1e15);
  EXPECT_EQ(counties.Query, "NAME = \"Kent\" & POP > 5");
  EXPECT_EQ(counties.Render, "outline");
  const Layer& rivers = *manager.LayerCollection()->Item(2);
  EXPECT_FALSE(rivers.IsActive);
  EXPECT_EQ(rivers.Filepath, "/data/rivers.geojson");
  EXPECT_EQ(rivers.MinZoom, -3);
  EXPECT_TRUE(rivers.Query.empty() && rivers.Render.empty());
}

TEST(CustomLayersTest, LayersRoundTripAndASecondLoadDoubles) {
  TempFolder folder;
  MapManager manager;
  auto added = std::make_shared<Layer>();
  added->Title = "Roads & <rails> \"2024\"";
  added->Filepath = "/gis/roads & rails.shp";
  added->Query = "TYPE = \"A&B\" AND LEN < 5";
  added->Render = "<line width=\"2\"/>";
  // Neither 0.1 nor 123456.789 has an exact binary form, so the file must carry enough digits for
  // the same double to come back.
  added->MinZoom = 0.1;
  added->MaxZoom = 123456.789;
  added->IsActive = true;
  manager.LayerCollection()->Add(added);
  // A layer with little more than a title must still be written with its empty elements and with
  // zoom numbers, because a missing render element or an empty minzoom makes the load fail.
  auto plain = std::make_shared<Layer>();
  plain->Title = "Plain";
  manager.LayerCollection()->Add(plain);

  const std::string file = folder.File("layers.xml");
  EXPECT_TRUE(manager.SaveCustomLayers(file));
  EXPECT_TRUE(XmlLintAccepts(file));
  EXPECT_EQ(manager.LayerCollection()->Count(), 2) << "saving changes nothing";

  MapManager reloaded;
  reloaded.LoadCustomLayers(file);
  ASSERT_EQ(reloaded.LayerCollection()->Count(), 2);
  // The pointers are dereferenced to compare contents; the check after the second load compares
  // the pointers themselves.
  EXPECT_EQ(*reloaded.LayerCollection()->Item(1), *added);
  EXPECT_EQ(*reloaded.LayerCollection()->Item(2), *plain);

  // Loading does not clear the collection first, so the same file read twice gives four layers.
  reloaded.LoadCustomLayers(file);
  EXPECT_EQ(Titles(reloaded), (std::vector<std::string>{added->Title, "Plain", added->Title, "Plain"}));
  EXPECT_NE(reloaded.LayerCollection()->Item(1), reloaded.LayerCollection()->Item(3)) << "new layers, not the same";
}

TEST(CustomLayersTest, EmptyCollectionSavesAnEmptyRoot) {
  TempFolder folder;
  MapManager manager;
  const std::string file = folder.File("none.xml");
  EXPECT_TRUE(manager.SaveCustomLayers(file));
  const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(file);
  ASSERT_TRUE(doc.HasRoot());
  EXPECT_EQ(doc.Root().Name(), "layers");
  EXPECT_TRUE(doc.Root().ChildElements().empty());
  // A root without layers is a valid file and adds nothing, unlike an absent or broken one, which
  // is an error.
  manager.LoadCustomLayers(file);
  EXPECT_EQ(manager.LayerCollection()->Count(), 0);
}

TEST(CustomLayersTest, PlaceholderBecomesTheProgramFolder) {
  TempFolder folder;
  struct Case {
    const char* appPath;
    const char* written;
    const char* read;
  };
  // The placeholder is matched in any case and at each occurrence, as the row with two paths
  // shows. The inserted folder is not scanned again: with "/{app_path}" as the folder,
  // "{app_path}/d" becomes "/{app_path}/d" and stops there. An empty folder leaves the rest of the
  // path, and a name without its closing brace is ordinary text.
  for (const Case& c : {
           Case{"/opt/nbr", "{APP_PATH}\\layers\\a.shp", "/opt/nbr\\layers\\a.shp"},
           Case{"/opt/nbr", "{app_path}/x;{App_Path}/y", "/opt/nbr/x;/opt/nbr/y"},
           Case{"/opt/nbr", "/srv/gis/b.tif", "/srv/gis/b.tif"},
           Case{"", "{app_path}/c.shp", "/c.shp"},
           Case{"/{app_path}", "{app_path}/d", "/{app_path}/d"},
           Case{"/opt", "{app_path", "{app_path"},
       }) {
    SCOPED_TRACE(c.written);
    // A new manager for each row, since loads append and item 1 must be the layer of this row.
    MapManager manager;
    manager.AppPath(c.appPath);
    manager.LoadCustomLayers(folder.Write("one.xml", OneLayer("True", c.written)));
    EXPECT_EQ(manager.LayerCollection()->Item(1)->Filepath, c.read);
  }

  // A save writes the expanded path, never the placeholder.
  MapManager manager;
  manager.AppPath("/opt/nbr");
  manager.LoadCustomLayers(folder.Write("one.xml", OneLayer("True", "{app_path}/e.shp")));
  // After such a save the file is tied to this program folder: a manager with another one would
  // read /opt/nbr/e.shp unchanged.
  EXPECT_TRUE(manager.SaveCustomLayers(folder.File("saved.xml")));
  const std::string saved = TempFolder::Read(folder.File("saved.xml"));
  EXPECT_NE(saved.find("<filepath>/opt/nbr/e.shp</filepath>"), std::string::npos) << saved;
}

TEST(CustomLayersTest, BackslashesAreSavedAsTheyWereRead) {
  TempFolder folder;
  MapManager manager;
  manager.AppPath("/opt/nbr");
  manager.LoadCustomLayers(folder.Write("one.xml", OneLayer("True", "D:\\gis\\roads.shp")));
  EXPECT_EQ(manager.LayerCollection()->Item(1)->Filepath, "D:\\gis\\roads.shp");
  EXPECT_TRUE(manager.SaveCustomLayers(folder.File("saved.xml")));
  const std::string saved = TempFolder::Read(folder.File("saved.xml"));
  EXPECT_NE(saved.find("<filepath>D:\\gis\\roads.shp</filepath>"), std::string::npos) << saved;
  // Changing the separators is a separate step for whoever opens the path; the stored text keeps
  // its backslashes, so a save does not alter the user's file.
  EXPECT_EQ(Platform::NormalizeSeparators(manager.LayerCollection()->Item(1)->Filepath), "D:/gis/roads.shp");
}

TEST(CustomLayersTest, AProcessingInstructionIsNoField) {
  TempFolder folder;
  MapManager manager;
  // The instruction shares its name with the element and stands before it, so a search by name
  // over all kinds of nodes would find it first and take its text as the path.
  manager.LoadCustomLayers(folder.Write(
      "pi.xml", "<layers><layer active=\"True\"><title>t</title><?filepath x?><filepath>/gis/a.shp</filepath>"
                "<minzoom>1</minzoom><maxzoom>2</maxzoom><query/><render/></layer></layers>"));
  EXPECT_EQ(manager.LayerCollection()->Item(1)->Filepath, "/gis/a.shp");
}

TEST(CustomLayersTest, ActiveFlagReadsWordsAndNumbers) {
  TempFolder folder;
  struct Case {
    const char* text;
    int expected;  // 1 true, 0 false, -1 the load fails
  };
  // Words are read in any case, and a number is true unless it is zero, so both -1 and 2 switch
  // the layer on. Empty text is an error, not false.
  for (const Case& c : {Case{"True", 1}, Case{"TRUE", 1}, Case{"false", 0}, Case{"FaLsE", 0}, Case{"0", 0},
                        Case{"-1", 1}, Case{"2", 1}, Case{"yes", -1}, Case{"", -1}}) {
    SCOPED_TRACE(c.text);
    MapManager manager;
    const Platform::Error error =
        ErrorOf([&] { manager.LoadCustomLayers(folder.Write("active.xml", OneLayer(c.text))); });
    if (c.expected < 0) {
      EXPECT_EQ(error.Source(), "NBRMapManager:LoadCustomLayers");
      // The flag fails before the layer joins the collection, so no half-read layer is left
      // behind.
      EXPECT_EQ(manager.LayerCollection()->Count(), 0);
    } else {
      ASSERT_EQ(error.Number(), 0) << error.Description();
      EXPECT_EQ(manager.LayerCollection()->Item(1)->IsActive, c.expected == 1);
    }
  }
}

TEST(CustomLayersTest, FailingLayerEndsTheLoadAndKeepsTheOnesBefore) {
  TempFolder folder;
  const std::string good = "<layer active=\"1\"><title>T</title><filepath>f</filepath><minzoom>1</minzoom>"
                           "<maxzoom>2</maxzoom><query/><render/></layer>";
  struct Case {
    const char* name;
    std::string bad;
    int number;
  };
  // Each row spoils one piece of the good layer. A missing element, a missing attribute and text
  // that is no number lead to three different error numbers.
  const std::vector<Case> cases = {
      {"no render", Platform::ReplaceAll(good, "<render/>", ""), Platform::ObjectNotSet},
      {"no title", Platform::ReplaceAll(good, "<title>T</title>", ""), Platform::ObjectNotSet},
      {"no active", Platform::ReplaceAll(good, " active=\"1\"", ""), Platform::InvalidUseOfNull},
      {"empty minzoom", Platform::ReplaceAll(good, "<minzoom>1</minzoom>", "<minzoom></minzoom>"),
       Platform::TypeMismatch},
      {"zoom not a number", Platform::ReplaceAll(good, "<maxzoom>2</maxzoom>", "<maxzoom>far</maxzoom>"),
       Platform::TypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapManager manager;
    // A layer present before the load shows that a failure does not empty the collection.
    auto existing = std::make_shared<Layer>();
    existing->Title = "Existing";
    manager.LayerCollection()->Add(existing);
    // The bad layer stands between two good ones, so the result shows both that the first is kept
    // and that the last is not reached.
    const std::string file = folder.Write("bad.xml", "<layers>" + good + c.bad + good + "</layers>");
    const Platform::Error error = ErrorOf([&] { manager.LoadCustomLayers(file); });
    EXPECT_EQ(error.Number(), c.number) << error.Description();
    EXPECT_EQ(error.Source(), "NBRMapManager:LoadCustomLayers");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the wording of the cause open.
    EXPECT_EQ(error.Description().rfind("Error while loading \"" + file + "\": Error while adding layer: ", 0), 0u)
        << error.Description();
    // There is no rollback: a caller that catches the error holds the old layers plus those read
    // so far. A second "T" would mean that the load had gone on after the failure.
    EXPECT_EQ(Titles(manager), (std::vector<std::string>{"Existing", "T"}));
  }
}

TEST(CustomLayersTest, UnreadableFilesFailWithTheFileNamed) {
  TempFolder folder;
  // The first path is never created; the second file exists but leaves its elements open.
  for (const std::string& file : {folder.File("absent.xml"), folder.Write("broken.xml", "<layers><layer>")}) {
    SCOPED_TRACE(file);
    MapManager manager;
    manager.LayerCollection()->Add(std::make_shared<Layer>());
    const Platform::Error error = ErrorOf([&] { manager.LoadCustomLayers(file); });
    // Both causes give the same number, so it cannot tell a missing file from a malformed one.
    EXPECT_EQ(error.Number(), Platform::ObjectNotSet);
    EXPECT_EQ(error.Source(), "NBRMapManager:LoadCustomLayers");
    EXPECT_EQ(error.Description().rfind("Error while loading \"" + file + "\": ", 0), 0u) << error.Description();
    EXPECT_EQ(manager.LayerCollection()->Count(), 1);
  }
}

TEST(CustomLayersTest, SaveThatFailsNamesTheFileAndKeepsTheOldOne) {
  TempFolder folder;
  MapManager manager;
  manager.LayerCollection()->Add(std::make_shared<Layer>());
  // The parent folder does not exist, and a save does not create it.
  const std::string missing = folder.File("no such folder/layers.xml");
  const Platform::Error error = ErrorOf([&] { (void)manager.SaveCustomLayers(missing); });
  EXPECT_EQ(error.Number(), 75);
  EXPECT_EQ(error.Source(), "NBRMapManager:SaveCustomLayers");
  EXPECT_EQ(error.Description().rfind("Error while saving \"" + missing + "\": ", 0), 0u) << error.Description();
  EXPECT_EQ(manager.LayerCollection()->Count(), 1);

  // Characters that XML cannot carry are dropped; the file is never replaced by nothing.
  const std::string file = folder.Write("keep.xml", "<layers/>");
  // This file adds no layers, so item 1 below is still the one added at the top.
  manager.LoadCustomLayers(file);
  // XML 1.0 has no way to write this control character, not even as a reference, so the title
  // comes back as "bell".
  manager.LayerCollection()->Item(1)->Title = std::string("bell\x07");
  EXPECT_TRUE(manager.SaveCustomLayers(file));
  EXPECT_TRUE(XmlLintAccepts(file));
  MapManager reloaded;
  reloaded.LoadCustomLayers(file);
  EXPECT_EQ(reloaded.LayerCollection()->Item(1)->Title, "bell");
}

TEST(CustomLayersTest, MethodsWorkOnAReplacedCollection) {
  TempFolder folder;
  MapManager manager;
  auto replacement = std::make_shared<LayerCollection>();
  manager.LayerCollection(replacement);
  // The setter keeps the very object it was given, so the loaded layers are visible through the
  // test's own pointer.
  manager.LoadCustomLayers(kLayers);
  EXPECT_EQ(replacement->Count(), 2);

  // Positions run from 1 to the count, here 2, so 0 and 3 are the nearest ones outside.
  EXPECT_EQ(ErrorOf([&] { replacement->Item(0); }).Number(), Platform::SubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { replacement->Item(3); }).Number(), Platform::SubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { replacement->Remove("nokey"); }).Number(), Platform::InvalidArgument);
  // Held before the removal, to show that the later layer moves down from position 2 to 1.
  const auto second = replacement->Item(2);
  replacement->Remove(1);
  EXPECT_EQ(replacement->Item(1), second);
}

// The layers beyond the failing one would be lost: the file is kept whole beside it first.
TEST(CustomLayersTest, AFileThatDidNotLoadWholeIsKeptAsideBeforeItIsSavedOver) {
  TempFolder folder;
  const std::string good = "<layer active=\"1\"><title>A</title><filepath>f</filepath><minzoom>1</minzoom>"
                           "<maxzoom>2</maxzoom><query/><render/></layer>";
  // "Maybe" is no word the active flag accepts. The quotes are part of the searched text, so the 1
  // inside minzoom is left alone, and the new title tells the bad layer from the good one.
  const std::string bad = Platform::ReplaceAll(Platform::ReplaceAll(good, "\"1\"", "\"Maybe\""), ">A<", ">B<");
  // The rows share one folder and file name, so their order matters: the first failure takes
  // layers.xml.bad, and the second must move on to layers.xml.bad.1 instead of overwriting that
  // copy. The first file fails at its second layer, which leaves one to save; the second is broken
  // markup, so nothing is read from it.
  const struct {
    std::string content;
    const char* copy;
    int saved;  // the layers read before the failure, which the save writes
  } rows[] = {{"<layers>" + good + bad + "</layers>", "layers.xml.bad", 1},
              {"<layers>" + good + "<layer act", "layers.xml.bad.1", 0}};
  for (const auto& row : rows) {
    const std::string file = folder.Write("layers.xml", row.content);
    MapManager manager;
    EXPECT_NE(ErrorOf([&] { manager.LoadCustomLayers(file); }).Number(), 0);
    EXPECT_TRUE(manager.SaveCustomLayers(file));
    // The copy must hold the content from before the save, including the layer that could not be
    // read.
    EXPECT_EQ(TempFolder::Read(folder.File(row.copy)), row.content);
    MapManager reloaded;
    reloaded.LoadCustomLayers(file);
    EXPECT_EQ(reloaded.LayerCollection()->Count(), row.saved);
  }

  // A missing file loses nothing: the first save creates it.
  MapManager fresh;
  const std::string absent = folder.File("absent.xml");
  EXPECT_NE(ErrorOf([&] { fresh.LoadCustomLayers(absent); }).Number(), 0);
  EXPECT_TRUE(fresh.SaveCustomLayers(absent));
  EXPECT_NO_THROW(MapManager().LoadCustomLayers(absent));
}

// Writing a file that did not load whole gives up the layers from the failing one on: the save
// nobody is asked about (the exit's) leaves it and its copy as they are, keeps a change of the
// session's beside it, and writes only once a save the user agreed to has written the file.
TEST(CustomLayersTest, TheUnaskedSaveLeavesAFileLoadedInPartAsItIsUntilASaveWroteIt) {
  TempFolder folder;
  const std::string good = "<layer active=\"1\"><title>A</title><filepath>f</filepath><minzoom>1</minzoom>"
                           "<maxzoom>2</maxzoom><query/><render/></layer>";
  const std::string bad = Platform::ReplaceAll(Platform::ReplaceAll(good, "\"1\"", "\"Maybe\""), ">A<", ">B<");
  const std::string content = "<layers>" + good + bad + "</layers>";
  const struct {
    const char* name;
    bool change;
    bool savedFirst;  // a save the user agreed to wrote the file before
  } rows[] = {{"no change", false, false}, {"a change", true, false}, {"a change after a save", true, true}};
  // Numbers the files so that each row has its own name and finds no copy or unsaved file of an
  // earlier row.
  int made = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = folder.Write("layers" + std::to_string(++made) + ".xml", content);
    MapManager manager;
    EXPECT_NE(ErrorOf([&] { manager.LoadCustomLayers(file); }).Number(), 0);
    EXPECT_TRUE(manager.LoadedInPart());
    // The copy is already named after the load, before a save is attempted.
    EXPECT_EQ(manager.KeptAside(), std::filesystem::path(file + ".bad"));
    if (row.savedFirst) {
      EXPECT_TRUE(manager.SaveCustomLayers(file));
      // An asked save ends the partly loaded state, and this is what lets the unasked save write
      // in the last row.
      EXPECT_FALSE(manager.LoadedInPart());
    }
    // Made after the asked save, so in the last row the new title can reach the file only through
    // the unasked one.
    if (row.change) manager.LayerCollection()->Item(1)->Title = "Changed";
    Platform::HeldFileNotices told;
    // The result tells whether the file itself was written; it is false even when the change was
    // put beside it.
    EXPECT_EQ(manager.SaveCustomLayersUnasked(file), row.savedFirst);
    EXPECT_EQ(TempFolder::Read(file + ".bad"), content);
    // True for the middle row alone: without a change there is nothing to keep, and after an asked
    // save the change goes into the file itself.
    const bool keptBeside = row.change && !row.savedFirst;
    EXPECT_EQ(std::filesystem::exists(file + ".unsaved"), keptBeside);
    if (row.savedFirst) {
      EXPECT_NE(TempFolder::Read(file).find("<title>Changed</title>"), std::string::npos) << TempFolder::Read(file);
    } else {
      EXPECT_EQ(TempFolder::Read(file), content);
    }
    if (keptBeside) {
      EXPECT_NE(TempFolder::Read(file + ".unsaved").find("<title>Changed</title>"), std::string::npos);
      EXPECT_NE(told.Text().find("kept whole beside it as " + std::filesystem::path(file).filename().string() + ".unsaved"),
                std::string::npos)
          << told.Text();
    } else {
      // Holding back without a change loses nothing, so the user is told nothing.
      EXPECT_EQ(told.Text(), "");
    }
  }
}

TEST(CustomLayersTest, DeepNestingAndAFifoAreRefused) {
  TempFolder folder;
  std::string deep = "<layers><layer active=\"1\"><title>";
  // A parser that calls itself for each level could run out of stack at 100000 levels, so the file
  // has to end in an ordinary error.
  for (int i = 0; i < 100000; ++i) deep += "<b>";
  for (int i = 0; i < 100000; ++i) deep += "</b>";
  deep += "</title></layer></layers>";
  const std::string fifo = folder.File("fifo.xml");
  // Opening a pipe without a writer for reading normally blocks, so a loader that simply opened it
  // would hang the test. The assertion matters, because a pipe that was not made would be an
  // absent file, which gives the same error number as the refusal.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {folder.Write("deep.xml", deep), fifo}) {
    MapManager manager;
    EXPECT_EQ(ErrorOf([&] { manager.LoadCustomLayers(file); }).Number(), Platform::ObjectNotSet) << file;
  }
}
