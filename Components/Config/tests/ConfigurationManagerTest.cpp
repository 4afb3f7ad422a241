/*
 * Tests how the settings survive being saved to a real file and loaded again, and what a failed
 * load or save leaves behind. Most tests fill one manager, save it, load the file into a second
 * manager and compare single settings or the XML text of all sections. The parameterized test near
 * the end spoils a saved file and compares the manager that loaded it with two reference models,
 * one holding the old values and one holding the file's. Failures are told apart by the number of
 * the Platform::Error thrown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "ConfigurationManager.h"
#include "Error.h"
#include "Populate.h"
#include "TestFiles.h"

namespace {

using NBRConfig::ConfigurationManager;
using namespace NBRConfigTest;

// Every written setting of the model, as the sections write them.
std::string Written(const ConfigurationManager& m) {
  // Comparing this text compares the sections in one step, but only for what they write. Each
  // section is dereferenced, so none may be null.
  return m.AppConfig->ToXML() + m.ConnConfig->ToXML() + m.GPSConfig->ToXML() + m.APRSConfig->ToXML() +
         m.STConfig->ToXML() + m.PerimeterConfig->ToXML() + m.LayerConfig->ToXML();
}

// Gives 0 when the call returns normally, so callers can test for "some error" with a comparison
// against 0. An exception of another type is not caught and fails the test.
int ErrorNumberOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Platform::Error& e) {
    return e.Number();
  }
  return 0;
}

class ConfigurationManagerTest : public ::testing::Test {
 protected:
  // Must stay declared ahead of `file`: members are initialized in order of declaration, and the
  // file's path is taken from the folder.
  TempFolder folder;
  std::string file = folder.File("app.config");
};

TEST_F(ConfigurationManagerTest, VersionOfThisRelease) {
  // This is the manager's own version, apart from AppConfig->Version, which reads "2.0" after a
  // load.
  EXPECT_EQ(ConfigurationManager().Version(), "2.1.0");
}

TEST_F(ConfigurationManagerTest, PropertiesHandOutTheHeldSectionAndASetReplacesIt) {
  ConfigurationManager m;
  // This pointer shares the section with the manager, so a write through it shows up in
  // m.ConnConfig without a set.
  auto conn = m.ConnConfig;
  conn->UDPServerHost = "engine";
  EXPECT_EQ(m.ConnConfig->UDPServerHost, "engine");

  auto mine = std::make_shared<NBRConfig::ConnConfig>();
  m.ConnConfig = mine;
  // Changed only after the set, which shows that the manager holds this very section and not a
  // copy of its values.
  mine->UDPServerPort = 4242;
  EXPECT_EQ(m.ConnConfig->UDPServerPort, 4242);
  EXPECT_EQ(conn->UDPServerHost, "engine");  // the replaced section lives on with its holder
}

TEST_F(ConfigurationManagerTest, PopulatedModelRoundTripsIntoAFreshManager) {
  ConfigurationManager saved;
  Populate(saved, 1);
  saved.AppConfig->AppPath = "/srv/nbr1";
  saved.AppConfig->SystemState = 7;
  saved.AppConfig->Version = "1.9";
  saved.AppConfig->UserIdentifier = "u-1";
  EXPECT_TRUE(saved.Save(file));
  EXPECT_TRUE(XmllintAccepts(file));

  ConfigurationManager loaded;
  loaded.AppConfig->AppPath = "/srv/nbr1";
  loaded.Load(file);

  // Written but never read back: SystemState; the version always becomes "2.0".
  EXPECT_EQ(loaded.AppConfig->SystemState, 0);
  EXPECT_EQ(loaded.AppConfig->Version, "2.0");
  EXPECT_EQ(loaded.AppConfig->AppPath, "/srv/nbr1");
  EXPECT_EQ(loaded.AppConfig->UserIdentifier, "");
  // Set by hand because a load leaves it alone, while the written text includes it; without this
  // the comparison below would differ. Version and UserIdentifier differ between the two models at
  // this point, so the equal texts also show that neither value reaches the file.
  loaded.AppConfig->SystemState = 7;
  EXPECT_EQ(Written(loaded), Written(saved));

  EXPECT_EQ(loaded.ConnConfig->ProxyServer, "proxy1.example.org/?a=1&b=2");
  // The value mixes characters that have a meaning in XML, so it comes back whole only if escaping
  // and parsing undo each other.
  EXPECT_EQ(loaded.ConnConfig->ProxyPassword, "p<&>\"'1");
  EXPECT_EQ(loaded.AppConfig->MapProject, "/srv/nbr1/data/Roads & Rivers <US>.ttkgp");
  // Variant 1 gives 35.25 + 1 for the latitude and -97.5 - 1 for the longitude; both are exact in
  // binary, so plain equality is enough.
  EXPECT_EQ(loaded.GPSConfig->HomeLatitude, 36.25);
  EXPECT_EQ(loaded.GPSConfig->HomeLongitude, -98.5);
  EXPECT_EQ(loaded.GPSConfig->Protocol, NBRGPS::Earthmate);
  // The list is stored as one station element per line of text and put together again on loading,
  // with CR LF after each station, the last one included.
  EXPECT_EQ(loaded.APRSConfig->FilterList, "KB1AAA\r\nW1XYZ\r\n");
  EXPECT_EQ(loaded.AppConfig->FormWidth, 120001);  // beyond 16 bits: a Long
}

TEST_F(ConfigurationManagerTest, FreshModelRoundTripsWithZeroValues) {
  EXPECT_TRUE(ConfigurationManager().Save(file));
  EXPECT_TRUE(XmllintAccepts(file));
  ConfigurationManager loaded;
  loaded.Load(file);
  EXPECT_EQ(Written(loaded), Written(ConfigurationManager()));
  EXPECT_EQ(loaded.AppConfig->Version, "2.0");
  EXPECT_EQ(loaded.APRSConfig->FilterList, "");
}

TEST_F(ConfigurationManagerTest, SavedFileIsOwnerOnlyAndReplacedWhole) {
  WriteText(file, "old");
  // Readable by others on purpose, so that the mode 0600 expected below can't simply be carried
  // over from the old file.
  chmod(file.c_str(), 0644);
  ConfigurationManager m;
  EXPECT_NE(ErrorNumberOf([&] { m.Load(file); }), 0);  // kept aside, then written over
  Populate(m, 1);
  EXPECT_TRUE(m.Save(file));
  EXPECT_EQ(ReadText(file + ".bad"), "old");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadText(file).find("old"), std::string::npos);
}

TEST_F(ConfigurationManagerTest, FailedSaveLeavesTheOldFileWhole) {
  ConfigurationManager m;
  Populate(m, 1);
  EXPECT_TRUE(m.Save(file));
  const std::string before = ReadText(file);

  // This change is valid by itself. If the save wrote to the file before it met the missing
  // section, the new host or a cut-off text would show in the comparison below.
  m.ConnConfig->UDPServerHost = "changed";
  m.APRSConfig = nullptr;
  EXPECT_EQ(ErrorNumberOf([&] { (void)m.Save(file); }), Platform::ObjectNotSet);
  EXPECT_EQ(ReadText(file), before);

  // A folder that does not exist gives an error; the save neither creates it nor reports the
  // failure through its return value.
  EXPECT_NE(ErrorNumberOf([&] { (void)m.Save(folder.File("no/such/folder/app.config")); }), 0);
}

TEST_F(ConfigurationManagerTest, CharactersXmlCannotCarryAreDroppedNotFatal) {
  ConfigurationManager m;
  // The literals are split because a hex escape takes in every hex digit that follows: "\x01CALL"
  // would read C and A as part of the number. The same goes for "\x0b" ahead of "cret".
  m.APRSConfig->Callsign = std::string("N0\x01" "CALL\x1b");
  m.ConnConfig->ProxyPassword = std::string("se\x0b" "cret\xff");
  // E2 9B 88 is the three-byte form of U+26C8, a character XML may hold, so it must pass the
  // filter that drops the lone FF above.
  m.GPSConfig->HomeLabel = "Tornado Alley \xE2\x9B\x88 tab\there";  // valid UTF-8 and a tab stay
  EXPECT_TRUE(m.Save(file));
  EXPECT_TRUE(XmllintAccepts(file));
  ConfigurationManager loaded;
  loaded.Load(file);
  EXPECT_EQ(loaded.APRSConfig->Callsign, "N0CALL");
  EXPECT_EQ(loaded.ConnConfig->ProxyPassword, "secret");
  EXPECT_EQ(loaded.GPSConfig->HomeLabel, "Tornado Alley \xE2\x9B\x88 tab\there");
}

TEST_F(ConfigurationManagerTest, PlaceholderResolvesInAnyCaseOnlyInPathElements) {
  ConfigurationManager source;
  source.AppConfig->DefaultCatalog = "{APP_PATH}\\catalogs\\plains.nbr";
  source.AppConfig->CityFile = "{App_Path}/data/cities.xml";
  // Two placeholders in a row show that every occurrence is replaced, not just the first. The
  // layer path below has one in the middle of a name.
  source.AppConfig->MapProject = "{app_path}{app_path}";
  source.PerimeterConfig->Filepath = "{app_path}\\perimeters.xml";
  source.LayerConfig->Filepath = "layers-{app_path}.xml";
  // A proxy server and a callsign are not paths, so the same text must come through a load
  // unchanged in both.
  source.ConnConfig->ProxyServer = "{app_path}";
  source.APRSConfig->Callsign = "{app_path}";
  EXPECT_TRUE(source.Save(file));

  ConfigurationManager client;
  client.AppConfig->AppPath = "/home/spotter/nimbrel";
  client.Load(file);
  EXPECT_EQ(client.AppConfig->DefaultCatalog, "/home/spotter/nimbrel\\catalogs\\plains.nbr");
  EXPECT_EQ(client.AppConfig->CityFile, "/home/spotter/nimbrel/data/cities.xml");
  EXPECT_EQ(client.AppConfig->MapProject, "/home/spotter/nimbrel/home/spotter/nimbrel");
  EXPECT_EQ(client.PerimeterConfig->Filepath, "/home/spotter/nimbrel\\perimeters.xml");
  EXPECT_EQ(client.LayerConfig->Filepath, "layers-/home/spotter/nimbrel.xml");
  EXPECT_EQ(client.ConnConfig->ProxyServer, "{app_path}");
  EXPECT_EQ(client.APRSConfig->Callsign, "{app_path}");
  EXPECT_EQ(client.AppConfig->AppPath, "/home/spotter/nimbrel");

  // Saving writes the resolved path: the placeholder is gone from the file.
  EXPECT_TRUE(client.Save(file));
  const std::string text = ReadText(file);
  EXPECT_NE(text.find("/home/spotter/nimbrel\\catalogs\\plains.nbr"), std::string::npos);
  // The search is for the upper-case spelling on purpose: the proxy server and the callsign still
  // hold "{app_path}" in lower case, and the file rightly keeps those.
  EXPECT_EQ(text.find("{APP_PATH}"), std::string::npos);

  // The download engine sets no program folder: the placeholder just disappears.
  std::filesystem::remove(file);
  // Saving does not resolve anything in the source model, so it still holds the placeholders and
  // can write them a second time.
  EXPECT_TRUE(source.Save(file));
  ConfigurationManager engine;
  engine.Load(file);
  EXPECT_EQ(engine.PerimeterConfig->Filepath, "\\perimeters.xml");
  EXPECT_EQ(engine.AppConfig->DefaultCatalog, "\\catalogs\\plains.nbr");
}

// A name for a file the settings name is the user's text: it is held and written back as it
// stands, "{app_path}" replaced as it is read; at use a relative name is the file in the program
// folder, whichever folder the settings were read and are used in. Every file setting: the
// perimeter, layers, default catalog, filter, city and catalog-project files and the alert sounds.
TEST_F(ConfigurationManagerTest, ARelativeFileNameIsHeldAsWrittenAndIsTheFileInTheProgramFolder) {
  const TempFolder program, working, elsewhere;
  // parent_path() leaves no separator at the end, which the expected names rely on, as they add
  // their own.
  const std::string in = std::filesystem::path(program.File("")).parent_path().string();
  const std::filesystem::path before = std::filesystem::current_path();
  struct Case {
    const char* written;
    std::string held;  // what the section holds, and the next save writes
    std::string used;  // the file it stands for
  };
  // A backslash stays in the held text and turns into a slash only in the name used: with the
  // program folder /p, "{App_Path}\perimeters.xml" is held as "/p\perimeters.xml" and used as
  // "/p/perimeters.xml". A leading "./" is likewise dropped only at use, and an absolute name does
  // not get the program folder in front.
  const Case cases[] = {
      {"perimeters.xml", "perimeters.xml", in + "/perimeters.xml"},
      {"./layers.xml", "./layers.xml", in + "/layers.xml"},
      {"sub/layers.xml", "sub/layers.xml", in + "/sub/layers.xml"},
      {"sub\\perimeters.xml", "sub\\perimeters.xml", in + "/sub/perimeters.xml"},
      {"{App_Path}\\perimeters.xml", in + "\\perimeters.xml", in + "/perimeters.xml"},
      {"/srv/nimbrel/layers.xml", "/srv/nimbrel/layers.xml", "/srv/nimbrel/layers.xml"},
      {"", "", ""},  // names no file, and stays so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ConfigurationManager source;
    source.PerimeterConfig->Filepath = c.written;
    source.LayerConfig->Filepath = c.written;
    source.AppConfig->DefaultCatalog = c.written;
    source.AppConfig->FilterFile = c.written;
    source.AppConfig->CityFile = c.written;
    source.AppConfig->CatalogProject = c.written;
    source.STConfig->WarningConfig->Tornado->AlertSound = c.written;
    source.STConfig->METARConfig->AlertSound = c.written;
    std::filesystem::remove(file);
    ASSERT_TRUE(source.Save(file));
    const std::string asWritten = ReadText(file);
    // The file is loaded in one current folder and the names are used in another, neither being
    // the program folder. A name tied to the current folder at either moment would give a wrong
    // path.
    std::filesystem::current_path(working.File(""));
    ConfigurationManager read;
    read.AppConfig->AppPath = in;
    read.Load(file);
    std::filesystem::current_path(elsewhere.File(""));
    EXPECT_EQ(read.PerimeterConfig->Filepath, c.held);
    EXPECT_EQ(read.LayerConfig->Filepath, c.held);
    EXPECT_EQ(read.AppConfig->DefaultCatalog, c.held);
    EXPECT_EQ(read.PerimeterFile(), c.used);
    EXPECT_EQ(read.CustomLayersFile(), c.used);
    EXPECT_EQ(read.DefaultCatalogFile(), c.used);
    EXPECT_EQ(read.FilterFile(), c.used);
    EXPECT_EQ(read.CityFile(), c.used);
    EXPECT_EQ(read.CatalogProjectFile(), c.used);
    EXPECT_EQ(read.FileAtUse(read.STConfig->WarningConfig->Tornado->AlertSound), c.used);
    EXPECT_EQ(read.FileAtUse(read.STConfig->METARConfig->AlertSound), c.used);
    // The current folder belongs to the whole process, so it is put back before the next row and
    // the tests that follow.
    std::filesystem::current_path(before);
    ASSERT_TRUE(read.Save(file));
    // Written back as it stands: the user's own text, or the placeholder replaced.
    if (c.held == c.written) {
      EXPECT_EQ(ReadText(file), asWritten);
    } else {
      // Only the row with the placeholder gets here, as its held text differs from what was
      // written. The perimeter and layer sections both store their name in a filepath element.
      EXPECT_NE(ReadText(file).find("<filepath>" + c.held + "</filepath>"), std::string::npos) << ReadText(file);
    }
  }
}

TEST_F(ConfigurationManagerTest, SectionOrderRootNameAndVersionDoNotMatter) {
  ConfigurationManager m;
  Populate(m, 2);
  // The sections stand in another order than the one Load reads them in, under a different root
  // name and with a comment at the end, so each must be found by its name.
  const std::string text = "<settings>" + m.LayerConfig->ToXML() + m.STConfig->ToXML() + m.APRSConfig->ToXML() +
                           m.PerimeterConfig->ToXML() + m.GPSConfig->ToXML() + m.ConnConfig->ToXML() +
                           m.AppConfig->ToXML() + "<!-- a note --></settings>";
  WriteText(file, text);
  ConfigurationManager loaded;
  loaded.Load(file);
  // Copied over because loading does not read it back, while Written includes it.
  loaded.AppConfig->SystemState = m.AppConfig->SystemState;
  EXPECT_EQ(Written(loaded), Written(m));
}

TEST_F(ConfigurationManagerTest, AProcessingInstructionIsNoSetting) {
  ConfigurationManager m;
  Populate(m, 2);
  // A value unlike the one from Populate, so the check at the end can only be met by the element
  // saved here and not by the "x" of the instruction put ahead of it.
  m.AppConfig->CityFile = "/data/cities.xml";
  EXPECT_TRUE(m.Save(file));
  // Same name, other node kind: ahead of the element, and in place of a section.
  WriteText(file, ReplaceFirst(ReplaceFirst(ReadText(file), "<cityfile>", "<?cityfile x?><cityfile>"), "<appconfig>",
                               "<?appconfig y?><appconfig>"));
  ConfigurationManager loaded;
  loaded.Load(file);
  EXPECT_EQ(loaded.AppConfig->CityFile, "/data/cities.xml");
}

TEST_F(ConfigurationManagerTest, SecondLoadAppendsTheStationsAgain) {
  ConfigurationManager m;
  Populate(m, 1);
  EXPECT_TRUE(m.Save(file));
  ConfigurationManager loaded;
  loaded.Load(file);
  // Stations are added to the list the section already holds, so two loads of a file with two
  // stations give four. A caller who wants only the file's list has to load into a fresh section.
  loaded.Load(file);
  EXPECT_EQ(loaded.APRSConfig->FilterList, "KB1AAA\r\nW1XYZ\r\nKB1AAA\r\nW1XYZ\r\n");
}

TEST_F(ConfigurationManagerTest, NullSectionFailsLoadWhenItsReaderStarts) {
  ConfigurationManager m;
  Populate(m, 1);
  EXPECT_TRUE(m.Save(file));
  ConfigurationManager loaded;
  loaded.GPSConfig = nullptr;
  EXPECT_EQ(ErrorNumberOf([&] { loaded.Load(file); }), Platform::ObjectNotSet);
  EXPECT_EQ(loaded.ConnConfig->UDPServerHost, "127.0.0.1");  // read before the GPS section
  // The APRS section comes after the GPS section, so it was not reached; otherwise the callsign
  // would be "N0CALL-1".
  EXPECT_EQ(loaded.APRSConfig->Callsign, "");
}

TEST_F(ConfigurationManagerTest, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking) {
  // Opening a FIFO for reading normally waits until a writer appears. There is none here, so a
  // load that opened it the plain way would hang instead of failing.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  ConfigurationManager loaded;
  EXPECT_EQ(ErrorNumberOf([&] { loaded.Load(file); }), Platform::ObjectNotSet);
}

// Bad files: each row spoils one thing in a file saved from model 2 and loads it into a
// manager holding model 1; the row says which settings then hold the file's values.
struct BadFileCase {
  const char* name;
  // Gets the saved text and returns the spoiled one. An empty result means that the file is to be
  // removed.
  std::function<std::string(const std::string&)> spoil;
  int error;
  // Called after the failed load with the manager that was loaded into, an untouched twin of its
  // earlier state, and the model the file was saved from.
  std::function<void(const ConfigurationManager& got, const ConfigurationManager& before,
                     const ConfigurationManager& file)>
      check;
};

// GoogleTest finds this by argument lookup and prints the row's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

// Joins the fixture with the parameter, so each row runs with a temporary folder and file of its
// own.
class BadFileTest : public ConfigurationManagerTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, FailsWithItsNumberAndKeepsWhatWasReadBefore) {
  const BadFileCase& c = GetParam();
  // `before` and `got` are filled alike with variant 1. Only `got` is loaded into, so `before`
  // still shows the old values afterwards.
  ConfigurationManager before, fromFile, got;
  Populate(before, 1);
  Populate(fromFile, 2);
  Populate(got, 1);
  EXPECT_TRUE(fromFile.Save(file));
  const std::string spoiled = c.spoil(ReadText(file));
  if (spoiled.empty()) std::filesystem::remove(file);
  else WriteText(file, spoiled);

  try {
    got.Load(file);
    // FAIL returns from the test at once, so the row's check runs only after a load that threw.
    FAIL() << "no error";
  } catch (const Platform::Error& e) {
    EXPECT_EQ(e.Number(), c.error) << e.Description();
    EXPECT_EQ(e.Source(), "NBRConfig");
  }
  c.check(got, before, fromFile);
}

// The rows rest on the order of reading: the application section, then connection, GPS and APRS,
// with perimeter and layers later. Text that cannot be parsed changes nothing. A fault in one
// setting stops the load at that point: settings read earlier hold the file's values, the faulty
// one and those after it keep the old ones. Moving a setting in a reader therefore changes what
// these checks must expect.
const BadFileCase kBadFiles[] = {
    {"MissingFile", [](const std::string&) { return std::string(); }, Platform::ObjectNotSet,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager&) {
       EXPECT_EQ(Written(got), Written(before));
     }},
    {"MalformedFile", [](const std::string& t) { return t.substr(0, t.size() / 2); }, Platform::ObjectNotSet,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager&) {
       // Half of the text lacks its closing tags, so parsing fails before the first setting is
       // taken.
       EXPECT_EQ(Written(got), Written(before));
     }},
    {"MissingSection", [](const std::string& t) { return RemoveElement(t, "gpsconfig"); }, Platform::ObjectNotSet,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // The missing section is noticed only when its turn comes, so the connection settings have
       // already been replaced.
       EXPECT_EQ(got.ConnConfig->ToXML(), file.ConnConfig->ToXML());
       EXPECT_EQ(got.GPSConfig->ToXML(), before.GPSConfig->ToXML());
       EXPECT_EQ(got.APRSConfig->ToXML(), before.APRSConfig->ToXML());
       EXPECT_EQ(got.LayerConfig->Filepath, before.LayerConfig->Filepath);
     }},
    {"MissingElement", [](const std::string& t) { return RemoveElement(t, "cityfile"); }, Platform::ObjectNotSet,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       const auto &g = *got.AppConfig, &b = *before.AppConfig, &f = *file.AppConfig;
       EXPECT_EQ(g.Version, "2.0");
       EXPECT_EQ(g.MapProject, f.MapProject);
       EXPECT_EQ(g.CatalogProject, f.CatalogProject);
       EXPECT_EQ(g.MaxShapes, f.MaxShapes);
       EXPECT_EQ(g.FilterFile, f.FilterFile);
       // The missing element keeps its old value, "/srv/nbr1/data/cities.xml", while the filter
       // file read ahead of it already comes from model 2.
       EXPECT_EQ(g.CityFile, b.CityFile);
       EXPECT_EQ(g.LocalTime, b.LocalTime);
       EXPECT_EQ(g.ConsoleLogSize, b.ConsoleLogSize);
       EXPECT_EQ(got.ConnConfig->ToXML(), before.ConnConfig->ToXML());
     }},
    {"MissingLastConnectionSetting", [](const std::string& t) { return RemoveElement(t, "autodisconnect"); },
     Platform::ObjectNotSet,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // A copy of the section, so the reference model itself stays unchanged. The removed element
       // is the last one read, hence everything else is expected to be the file's.
       auto expected = *file.ConnConfig;
       expected.AutoDisconnect = before.ConnConfig->AutoDisconnect;
       EXPECT_EQ(got.ConnConfig->ToXML(), expected.ToXML());
       EXPECT_EQ(got.GPSConfig->ToXML(), before.GPSConfig->ToXML());
       EXPECT_EQ(got.PerimeterConfig->Filepath, before.PerimeterConfig->Filepath);
     }},
    {"MissingAttribute", [](const std::string& t) { return ReplaceFirst(t, "<filter action=\"2\">", "<filter>"); },
     Platform::InvalidUseOfNull,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // Model 2 writes the action as 2 % 3 = 2, which is the text the row replaces. An absent
       // attribute counts as null and so has another error number than an absent element. The
       // stations come after it, so none is added.
       EXPECT_EQ(got.APRSConfig->Callsign, file.APRSConfig->Callsign);
       EXPECT_EQ(got.APRSConfig->FilterAction, before.APRSConfig->FilterAction);
       EXPECT_EQ(got.APRSConfig->FilterRange, before.APRSConfig->FilterRange);
       EXPECT_EQ(got.APRSConfig->FilterList, before.APRSConfig->FilterList);
       EXPECT_EQ(got.PerimeterConfig->Filepath, before.PerimeterConfig->Filepath);
       EXPECT_EQ(got.LayerConfig->Filepath, before.LayerConfig->Filepath);
     }},
    {"BadNumber", [](const std::string& t) { return ReplaceFirst(t, "<latitude>37.25<", "<latitude>37,25N<"); },
     Platform::TypeMismatch,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // Model 2 has the latitude 35.25 + 2 = 37.25, and the comma and letter make it no number.
       // The icon is read ahead of it, the longitude and label after it.
       EXPECT_EQ(got.GPSConfig->HomeIcon, file.GPSConfig->HomeIcon);
       EXPECT_EQ(got.GPSConfig->HomeLatitude, before.GPSConfig->HomeLatitude);
       EXPECT_EQ(got.GPSConfig->HomeLongitude, before.GPSConfig->HomeLongitude);
       EXPECT_EQ(got.GPSConfig->HomeLabel, before.GPSConfig->HomeLabel);
     }},
    {"PortTextInALongSetting",
     [](const std::string& t) { return ReplaceFirst(t, "<udpserverport>51002<", "<udpserverport>80802x<"); },
     Platform::TypeMismatch,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // "80802x" is just what model 2 holds as its proxy port, which is text and may contain a
       // letter. The UDP port is a number, so the same characters are refused there.
       EXPECT_EQ(got.ConnConfig->UDPServerHost, file.ConnConfig->UDPServerHost);
       EXPECT_EQ(got.ConnConfig->UDPServerPort, before.ConnConfig->UDPServerPort);
       EXPECT_EQ(got.ConnConfig->ProxyPort, before.ConnConfig->ProxyPort);
     }},
    {"EmptyBoolean", [](const std::string& t) { return ReplaceFirst(t, "<splash>True</splash>", "<splash />"); },
     Platform::TypeMismatch,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // An empty element is not taken as False but refused.
       EXPECT_EQ(got.AppConfig->ClearCacheOnExit, file.AppConfig->ClearCacheOnExit);
       EXPECT_EQ(got.AppConfig->FormLeft, before.AppConfig->FormLeft);
     }},
    {"Overflow", [](const std::string& t) { return ReplaceFirst(t, "<localtime>-7<", "<localtime>40000<"); },
     Platform::Overflow,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // The offset is a 16-bit value, so 40000 lies above its limit of 32767 although it is a
       // proper number.
       EXPECT_EQ(got.AppConfig->CityFile, file.AppConfig->CityFile);
       EXPECT_EQ(got.AppConfig->LocalTime, before.AppConfig->LocalTime);
       EXPECT_EQ(got.AppConfig->UseLastCatalog, before.AppConfig->UseLastCatalog);
     }},
    {"OverflowOfAnIntegerWhereALongFits",
     [](const std::string& t) {
       return ReplaceFirst(ReplaceFirst(t, "<width>120002<", "<width>2147483647<"), "<left>-122<", "<left>-32769<");
     },
     Platform::Overflow,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // The width 2147483647 is the largest 32-bit value and fits its setting, while -32769 is
       // one below the 16-bit range of the left edge. The left edge is read first, so the load
       // stops there and the width keeps its old value too.
       EXPECT_EQ(got.AppConfig->FormWindowState, file.AppConfig->FormWindowState);
       EXPECT_EQ(got.AppConfig->FormLeft, before.AppConfig->FormLeft);
       EXPECT_EQ(got.AppConfig->FormWidth, before.AppConfig->FormWidth);
     }},
    {"CommentInStationList",
     [](const std::string& t) { return ReplaceFirst(t, "<station>W2XYZ</station>", "<!-- x --><station>W2XYZ</station>"); },
     Platform::TypeMismatch,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager&) {
       // Stations are added one by one as they are read, so the one ahead of the comment is
       // already in the list when the load fails: "KB1AAA", "W1XYZ" and then "KB2AAA".
       EXPECT_EQ(got.APRSConfig->FilterList, before.APRSConfig->FilterList + "KB2AAA\r\n");
     }},
    {"LineBreakInAProxyPassword",
     [](const std::string& t) { return ReplaceFirst(t, "</proxypassword>", "&#13;&#10;QUIT</proxypassword>"); },
     Platform::InvalidArgument,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager& file) {
       // The character references are well-formed XML and parse into a real CR LF, so it is the
       // value that is refused and not the file.
       EXPECT_EQ(got.ConnConfig->ProxyUsername, file.ConnConfig->ProxyUsername);
       EXPECT_EQ(got.ConnConfig->ProxyPassword, before.ConnConfig->ProxyPassword);
     }},
    {"DeepNesting",
     [](const std::string& t) {
       std::string deep;
       // As many closing as opening tags keep the text well formed, so only its depth can be the
       // reason for the refusal, which comes before any setting is read.
       for (int i = 0; i < 100000; ++i) deep += "<x>";
       for (int i = 0; i < 100000; ++i) deep += "</x>";
       return ReplaceFirst(t, "</appconfig>", deep + "</appconfig>");
     },
     Platform::ObjectNotSet,
     [](const ConfigurationManager& got, const ConfigurationManager& before, const ConfigurationManager&) {
       EXPECT_EQ(Written(got), Written(before));
     }},
};

// The row's name becomes part of the test's name, so each must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
