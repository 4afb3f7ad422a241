// The shapefile reader that needs no GDAL against GDAL itself: every layer it reads must be
// the one the GDAL reader makes, and what it cannot match it must leave to GDAL.
#include <gdal_utils.h>
#include <ogrsf_frmts.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Error.h"
#include "FileVectorLayer.h"
#include "MappedLibraries.h"
#include "ShapefileReader.h"
#include "TestSupport.h"

using namespace MapKit;

namespace {

// The GDAL reader's layer: a condition that every feature meets keeps the plain reader out.
std::shared_ptr<FileVectorLayer> ByGdal(const std::string& path, const LayerLimits& limits = {}) {
  return FileVectorLayer::Open(path, "ESRI Shapefile", "1 = 1", limits);
}

// The two counts are checked with ASSERT because the loops index one layer by the other's
// positions. In a helper an ASSERT ends the helper alone, so a caller goes on after a mismatch.
void ExpectSameLayer(const VectorLayer& plain, const VectorLayer& gdal) {
  ASSERT_EQ(plain.Fields().size(), gdal.Fields().size());
  for (std::size_t i = 0; i < gdal.Fields().size(); ++i) {
    const auto &a = plain.Fields()[i], &b = gdal.Fields()[i];
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Type, b.Type) << b.Name;
    EXPECT_EQ(a.Width, b.Width) << b.Name;
    EXPECT_EQ(a.Decimals, b.Decimals) << b.Name;
  }
  ASSERT_EQ(plain.ShapeCount(), gdal.ShapeCount());
  for (int i = 0; i < gdal.ShapeCount(); ++i) {
    const auto &a = *plain.Shapes()[static_cast<std::size_t>(i)], &b = *gdal.Shapes()[static_cast<std::size_t>(i)];
    EXPECT_EQ(a.ShapeType(), b.ShapeType()) << "shape " << i;
    EXPECT_EQ(a.Parts(), b.Parts()) << "shape " << i;
    // Values are looked up by name, which works for both layers because the names were compared
    // above.
    for (const auto& f : gdal.Fields()) EXPECT_EQ(a.GetField(f.Name), b.GetField(f.Name)) << "shape " << i << " " << f.Name;
  }
}

// Reads with the plain reader and, unless it declines, checks the layer against GDAL's.
// Returns whether the plain reader read it.
bool ReadsAsGdalDoes(const std::string& path) {
  // The reader fills a layer it is handed and returns the shape type, or nothing when it declines.
  // Declining is no failure here; callers compare the returned bool with what they expect of the
  // file.
  VectorLayer plain;
  const auto type = ReadPlainShapefile(plain, path, {});
  if (!type) {
    EXPECT_TRUE(plain.Fields().empty() && plain.Shapes().empty()) << "a declined file leaves the layer untouched";
    return false;
  }
  auto gdal = ByGdal(path);
  ExpectSameLayer(plain, *gdal);
  // The returned type has to be that of the first shape, and the unknown type when the layer holds
  // no shapes.
  EXPECT_EQ(*type, gdal->Shapes().empty() ? XgisShapeTypeUnknown : gdal->Shapes().front()->ShapeType());
  return true;
}

// ---- the files this program ships and the test data ----

std::string SourceRoot() { return NBR_SOURCE_DIR; }

struct ShippedFile {
  std::string path;
  bool plain;  // read without GDAL; otherwise why GDAL reads it
};

// Its tests are registered under the prefix "Files/", so the plain TEST below can use the same
// suite name without a clash.
class ShippedShapefileTest : public ::testing::TestWithParam<ShippedFile> {};

TEST_P(ShippedShapefileTest, ReadAsGdalReadsIt) {
  const auto& c = GetParam();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(c.path))) << c.path;
  // Both directions fail: a file that the plain reader starts to decline, and one marked for GDAL
  // that it starts to read.
  EXPECT_EQ(ReadsAsGdalDoes(c.path), c.plain) << c.path;
}

// Every shapefile there is; the demo's three and the converted outlines of the map styles must
// not need GDAL.
INSTANTIATE_TEST_SUITE_P(Files, ShippedShapefileTest,
                         ::testing::Values(ShippedFile{SourceRoot() + "/demo/data/us-states.shp", true},
                                           ShippedFile{SourceRoot() + "/demo/data/lakes.shp", true},
                                           ShippedFile{SourceRoot() + "/demo/layers/spotter-sites.shp", true},
                                           ShippedFile{MapKitTest::DataPath("files/plains.shp"), true},
                                           ShippedFile{std::string(MAPKIT_DEMO_DATA) + "/shapes/states.shp", true},
                                           ShippedFile{std::string(MAPKIT_DEMO_DATA) + "/shapes/lakes.shp", true}));

// Counts the shapefiles on disk, so that a file added without a row in the table is noticed. The
// number below has to change together with the table. A file reachable from two of the directories
// would count twice.
TEST(ShippedShapefileTest, EveryShapefileIsInTheTable) {
  int found = 0;
  for (const QString& dir : {QString::fromStdString(SourceRoot() + "/demo"), QString::fromStdString(MapKitTest::DataPath("")),
                             QString(MAPKIT_DEMO_DATA)}) {
    QDirIterator it(dir, {"*.shp", "*.SHP"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      ++found;
    }
  }
  EXPECT_EQ(found, 6) << "a new shapefile belongs in the table above";
}

// The Natural Earth outlines of the test data, written as shapefiles by GDAL with every
// attribute they hold (reals of 24.15, 64-bit integers, names in a dozen scripts) and the
// multi-part states.
TEST(NaturalEarthShapefileTest, WrittenByGdalReadAsGdalReadsThem) {
  // GDAL's own reader and writer, whether or not MapKit has started GDAL yet.
  if (!GDALGetDriverByName("GeoJSON")) RegisterOGRGeoJSON();
  if (!GDALGetDriverByName("ESRI Shapefile")) RegisterOGRShape();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int converted = 0;
  QDirIterator it(QString::fromStdString(MapKitTest::DataPath("")), {"*.geojson"}, QDir::Files);
  while (it.hasNext()) {
    const QString source = it.next();
    // completeBaseName drops just the last suffix, so "a.b.geojson" becomes "a.b.shp" and does not
    // collide with the output of "a.c.geojson".
    const std::string target = QDir(dir.path()).filePath(QFileInfo(source).completeBaseName() + ".shp").toStdString();
    GDALDatasetH in = GDALOpenEx(source.toStdString().c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_TRUE(in) << source.toStdString();
    // The encoding option lets names outside Latin-1 survive the conversion; text that is not
    // UTF-8 is left to GDAL, as the crafted cases below show. The list ends with a null pointer,
    // as GDAL's string lists do.
    const char* args[] = {"-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", nullptr};
    GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(const_cast<char**>(args), nullptr);
    GDALDatasetH out = GDALVectorTranslate(target.c_str(), nullptr, 1, &in, options, nullptr);
    GDALVectorTranslateOptionsFree(options);
    ASSERT_TRUE(out) << target;
    // The output has to be closed before it is read below: GDAL may hold back data and header
    // updates until then.
    GDALClose(out);
    GDALClose(in);
    EXPECT_TRUE(ReadsAsGdalDoes(target)) << target;
    ++converted;
  }
  // Without a lower bound the test would pass when the directory is missing or empty, since the
  // loop would not run at all.
  EXPECT_GE(converted, 2);
}

// ---- crafted files ----

using Ring = std::vector<Point>;
using Record = std::vector<Ring>;  // no rings: a null shape

// A closed ring of five points, the first repeated at the end. With y pointing up, the order
// (x0,y0), (x0,y1), (x1,y1), (x1,y0) runs clockwise, which marks an outer ring in a shapefile;
// reversed it is a hole. Reversing keeps the ring closed.
Ring Box(double x0, double y0, double x1, double y1, bool clockwise = true) {
  Ring r{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
  if (!clockwise) std::reverse(r.begin(), r.end());
  return r;
}

// Highest byte first, as the format wants for the file code, the lengths, the record headers and
// the .shx entries. 9994 is 0x270A and becomes 00 00 27 0A.
void Big32(std::string& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>(v >> s & 0xFF);
}
// Lowest byte first, for the other integers: 1000 is 0x03E8 and becomes E8 03 00 00.
void Little32(std::string& b, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) b += static_cast<char>(v >> s & 0xFF);
}
void Little16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
// Takes the bit pattern with memcpy and shifts it out lowest byte first, so the bytes do not
// depend on the byte order of the machine.
void Double(std::string& b, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof d);
  for (int s = 0; s < 64; s += 8) b += static_cast<char>(bits >> s & 0xFF);
}

// One .dbf column. Width and decimals are each written as a single byte, so neither may exceed
// 255, and the width counts bytes, not characters.
struct DbfField {
  std::string name;
  char type;
  int width, decimals;
};

// What Write turns into a set of files. The defaults make a valid point file with one numeric
// column, so a case sets just what it is about. rows and deleted may be shorter than records: a
// missing text becomes the record's index, and a missing flag means not deleted.
struct Fixture {
  std::uint32_t shapeType = 1;
  std::vector<Record> records;
  std::vector<DbfField> fields{{"ID", 'N', 4, 0}};
  std::vector<std::vector<std::string>> rows;  // raw field texts; ID numbers when empty
  std::vector<bool> deleted;
  // No value means that the file is not written, which differs from an empty string, for which an
  // empty file would be written.
  std::optional<std::string> cpg = std::string("UTF-8"), prj;
};

// Builds the content of one record, without the 8-byte header that Write puts before it. A record
// without rings becomes a null shape of four zero bytes, whatever the type of the file.
std::string ShapeRecord(std::uint32_t type, const Record& rings) {
  std::string r;
  // Types 11 to 18 carry Z and M values, those from 21 on carry M alone.
  const bool z = type >= 11 && type <= 18, m = z || type >= 21;
  std::size_t count = 0;
  for (const auto& ring : rings) count += ring.size();
  if (rings.empty()) {
    Little32(r, 0);
    return r;
  }
  Little32(r, type);
  // The last digit gives the plain kind: 1 point, 3 line, 5 polygon, 8 multipoint. So 15 and 25
  // are both laid out as polygons, with extra values at the end.
  const std::uint32_t flat = type % 10;
  // A point has no box and no counts. Its content is 4 + 16 = 20 bytes, 28 with the record header,
  // a size the tests below reckon with. Just the first point of the first ring is used.
  if (flat == 1) {
    Double(r, rings[0][0].X), Double(r, rings[0][0].Y);
    if (z) Double(r, 100);
    if (m) Double(r, 7);
    return r;
  }
  // The extremes start inside out so that the first point sets all four. A ring without points
  // leaves them as they are.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& ring : rings)
    for (const auto& p : ring) x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y), x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
  Double(r, x0), Double(r, y0), Double(r, x1), Double(r, y1);
  // A multipoint has no parts, so both the part count here and the list of starts below are left
  // out.
  if (flat != 8) Little32(r, static_cast<std::uint32_t>(rings.size()));
  Little32(r, static_cast<std::uint32_t>(count));
  if (flat != 8) {
    std::uint32_t start = 0;
    // Writes the index of the part's first point before moving on: parts of two and three points
    // start at 0 and 2.
    for (const auto& ring : rings) Little32(r, start), start += static_cast<std::uint32_t>(ring.size());
  }
  for (const auto& ring : rings)
    for (const auto& p : ring) Double(r, p.X), Double(r, p.Y);
  // Z comes before M, and each block is a minimum and a maximum followed by one value per point.
  for (bool present : {z, m}) {
    if (!present) continue;
    Double(r, 0), Double(r, 1);
    for (std::size_t i = 0; i < count; ++i) Double(r, static_cast<double>(i));
  }
  return r;
}

// The 100 bytes that open both the .shp and the .shx. The caller passes the size of the whole file
// including this header, and it is stored in 16-bit words: two points give 100 + 2 * 28 = 156
// bytes, stored as 78. The extent is a fixed one, not that of the records.
std::string MainHeader(std::uint32_t type, std::size_t bytes) {
  std::string h;
  Big32(h, 9994);
  for (int i = 0; i < 5; ++i) Big32(h, 0);
  Big32(h, static_cast<std::uint32_t>(bytes / 2));
  Little32(h, 1000);
  Little32(h, type);
  for (double d : {-180.0, -90.0, 180.0, 90.0, 0.0, 0.0, 0.0, 0.0}) Double(h, d);
  return h;
}

// Writes name.shp/.shx/.dbf (+ .cpg, .prj) into dir and returns the .shp path.
std::string Write(const QDir& dir, const std::string& name, const Fixture& f) {
  std::string shp, shx;
  for (const auto& rec : f.records) {
    const std::string content = ShapeRecord(f.shapeType, rec);
    // Taken before the record is appended, and with 100 added for the header that comes last. The
    // offset is in words: the first record starts at 50, and after a 28-byte point record the
    // second starts at 64.
    Big32(shx, static_cast<std::uint32_t>((100 + shp.size()) / 2));
    Big32(shx, static_cast<std::uint32_t>(content.size() / 2));
    // The index entry was appended just before, so the number of entries is this record's number,
    // counted from 1. Writing the .shp header first would number the records from 0.
    Big32(shp, static_cast<std::uint32_t>(shx.size() / 8));
    Big32(shp, static_cast<std::uint32_t>(content.size() / 2));
    shp += content;
  }
  std::string dbf;
  // Starts at 1 for the deletion flag that precedes the fields in a record.
  std::uint16_t recordLength = 1;
  for (const auto& field : f.fields) recordLength = static_cast<std::uint16_t>(recordLength + field.width);
  dbf += '\x03';
  dbf += "\x7E\x01\x01";
  // The count sits at byte 4, the header length at byte 8 and the record length at byte 10. Tests
  // below overwrite or read these places, so the order and sizes here must stay.
  Little32(dbf, static_cast<std::uint32_t>(f.records.size()));
  // 32 bytes of fixed header, 32 for each field and one terminator: 65 for a single field.
  Little16(dbf, static_cast<std::uint16_t>(32 + 32 * f.fields.size() + 1));
  Little16(dbf, recordLength);
  // Fills the fixed part of the header: 1 + 3 + 4 + 2 + 2 + 20 = 32 bytes.
  dbf += std::string(20, '\0');
  for (const auto& field : f.fields) {
    std::string d = field.name;
    // A descriptor has to come to 32 bytes: 11 + 1 + 4 + 1 + 1 + 14. Names should have at most ten
    // characters, since resize would cut a longer one and leave no room for the closing zero.
    d.resize(11, '\0');
    d += field.type;
    d += std::string(4, '\0');
    d += static_cast<char>(field.width);
    d += static_cast<char>(field.decimals);
    d += std::string(14, '\0');
    dbf += d;
  }
  dbf += '\x0D';
  for (std::size_t i = 0; i < f.records.size(); ++i) {
    dbf += i < f.deleted.size() && f.deleted[i] ? '*' : ' ';
    for (std::size_t k = 0; k < f.fields.size(); ++k) {
      std::string v = i < f.rows.size() && k < f.rows[i].size() ? f.rows[i][k] : std::to_string(i);
      // Pads with spaces on the right or cuts to the field's width, so that records keep the
      // length the header states. Numbers therefore stand at the left unless the text brings its
      // own spaces.
      v.resize(static_cast<std::size_t>(f.fields[k].width), ' ');
      dbf += v;
    }
  }
  dbf += '\x1A';
  // The file is closed when the QFile goes out of scope, so the bytes are written out before Write
  // returns.
  const auto put = [&](const char* ext, const std::string& bytes) {
    QFile file(dir.filePath(QString::fromStdString(name) + ext));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  };
  put(".shp", MainHeader(f.shapeType, 100 + shp.size()) + shp);
  put(".shx", MainHeader(f.shapeType, 100 + shx.size()) + shx);
  put(".dbf", dbf);
  if (f.cpg) put(".cpg", *f.cpg);
  if (f.prj) put(".prj", *f.prj);
  return dir.filePath(QString::fromStdString(name) + ".shp").toStdString();
}

const std::string kGeographic =
    R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";
// Holds a complete geographic system inside it, so finding GEOGCS somewhere in the text is not
// enough to call a file geographic.
const std::string kProjected =
    R"(PROJCS["WGS_1984_Web_Mercator_Auxiliary_Sphere",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Mercator_Auxiliary_Sphere"],PARAMETER["False_Easting",0.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",0.0],PARAMETER["Standard_Parallel_1",0.0],PARAMETER["Auxiliary_Sphere_Type",0.0],UNIT["Meter",1.0]])";

const std::string kNad83 =
    R"(GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";
// The same kind of system in another style: line breaks, indents, authority codes and numbers
// without a fraction. The reader has to take it as well as the compact form.
const std::string kWithAuthorities =
    "GEOGCS[\"WGS 84\",\n  DATUM[\"WGS_1984\",\n    SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],\n"
    "    AUTHORITY[\"EPSG\",\"6326\"]],\n  PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],\n"
    "  UNIT[\"degree\",0.01745329251994328,AUTHORITY[\"EPSG\",\"9122\"]],\n  AUTHORITY[\"EPSG\",\"4326\"]]\n";
// Shaped like the accepted texts, but with another spheroid, so the numbers have to be looked at
// and not the structure alone.
const std::string kClarke1866 =
    R"(GEOGCS["GCS_North_American_1927",DATUM["D_North_American_1927",SPHEROID["Clarke_1866",6378206.4,294.9786982]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";

// Both holes are counterclockwise, lie within A and do not touch each other.
const Ring kA = Box(0, 0, 10, 10), kHoleA = Box(2, 2, 3, 3, false), kHoleA2 = Box(5, 5, 6, 7, false);
// B lies clear of A, so each of the holes falls into exactly one of the two.
const Ring kB = Box(20, 20, 21, 21), kHoleB = Box(20.2, 20.2, 20.5, 20.5, false);
const Ring kIsland = Box(2.2, 2.2, 2.8, 2.8);  // in A's first hole
const Record kPoint{{{-97.5, 35.25}}}, kTwoPoints{{{1, 2}, {3, 4}}};
const Record kLine{{{0, 0}, {1, 1}, {2, 0}}}, kTwoLines{{{0, 0}, {1, 1}}, {{5, 5}, {6, 7}, {8, 8}}};

// The name also serves as the base name of the files and as the test's name, so it must be unique
// and made of letters, digits and underscores.
struct CraftedCase {
  const char* name;
  Fixture fixture;
  bool plain;  // read without GDAL
  // Damage done to the written files: cuts or overwrites of one of them.
  std::function<void(const QDir&, const std::string&)> harm = {};
};

Fixture Of(std::uint32_t type, std::vector<Record> records) {
  Fixture f;
  f.shapeType = type;
  f.records = std::move(records);
  return f;
}

// Four point records whose texts cover the column types. The N widths of 6, 14 and 20 digits
// matter: 6 digits fit 32 bits, 14 need 64, and 20 can exceed even those.
Fixture WithFields() {
  Fixture f = Of(1, {kPoint, kPoint, kPoint, kPoint});
  f.fields = {{"NAME", 'C', 12, 0}, {"SMALL", 'N', 6, 0}, {"BIG", 'N', 14, 0}, {"HUGE", 'N', 20, 0}, {"RATE", 'N', 10, 3},
              {"F", 'F', 12, 4},    {"OK", 'L', 1, 0},     {"DAY", 'D', 8, 0}};
  // The second row holds ways to say "no value": blanks, "?" and a date of zeros. The others try
  // values at the edges, such as 12345678901, which is too large for 32 bits, a field full of
  // asterisks, signs, leading zeros, an exponent, numbers with nothing before or after the point,
  // and a leap day.
  f.rows = {{"  Tulsa ", "42", "12345678901", "1", "3.14159", "-0.5", "T", "20240105"},
            {"", "", "", "", "", "", "?", "00000000"},
            {"x y", "*****", "-7", "+8", "1e3", "  .25", "n", "19991231"},
            {"Größe", "+5", "007", "-0", "-0", "12.", "Y", "20000229"}};
  return f;
}

void Truncate(const QDir& dir, const std::string& file, qint64 keep) {
  QFile f(dir.filePath(QString::fromStdString(file)));
  ASSERT_TRUE(f.resize(keep));
}

// ReadWrite keeps the rest of the file; WriteOnly by itself would empty it on opening.
void Overwrite(const QDir& dir, const std::string& file, qint64 at, const std::string& bytes) {
  QFile f(dir.filePath(QString::fromStdString(file)));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(at);
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The cases marked true must be read by the plain reader, the others declined by it. Declined does
// not mean damaged: several are files that GDAL reads well.
std::vector<CraftedCase> CraftedCases() {
  std::vector<CraftedCase> cases;
  const auto add = [&](const char* name, Fixture f, bool plain, std::function<void(const QDir&, const std::string&)> harm = {}) {
    cases.push_back({name, std::move(f), plain, std::move(harm)});
  };
  add("Points", Of(1, {kPoint, {{{1e-7, -1e7}}}}), true);
  // The middle record has one ring without points: a multipoint of none, which is not the same as
  // a null shape.
  add("MultiPoints", Of(8, {kTwoPoints, {{}}, kTwoPoints}), true);
  add("Lines", Of(3, {kLine, kTwoLines}), true);
  add("PolygonWithHoles", Of(5, {{kA, kHoleA, kHoleA2}}), true);
  add("OuterRings", Of(5, {{kA, kB}, {kB, kA}}), true);
  // Holes have to find their outer ring by position, not by order: the second record puts A's hole
  // after A but behind B, the third has the hole before its outer ring, and the fourth lists A's
  // holes the other way round.
  add("HolesOfTwoOuters", Of(5, {{kA, kHoleA, kB, kHoleB}, {kB, kA, kHoleA}, {kHoleA, kA}, {kB, kHoleB, kA, kHoleA2, kHoleA}}),
      true);
  // The island is clockwise and so an outer ring of its own, though it lies within A's extent.
  add("IslandInALake", Of(5, {{kA, kHoleA, kIsland}}), true);
  add("PointsZ", Of(11, {kPoint, kPoint}), true);
  add("LinesZ", Of(13, {kLine, kTwoLines}), true);
  add("PolygonsZ", Of(15, {{kA, kHoleA}, {kB}}), true);
  add("MultiPointsZ", Of(18, {kTwoPoints}), true);
  add("PointsM", Of(21, {kPoint}), true);
  add("LinesM", Of(23, {kTwoLines}), true);
  add("PolygonsM", Of(25, {{kA, kHoleA, kB}}), true);
  add("MultiPointsM", Of(28, {kTwoPoints}), true);
  add("NullShapes", Of(3, {{}, kLine, {}}), true);
  Fixture deleted = Of(1, {kPoint, kPoint, kPoint});
  // The IDs are 0, 1 and 2, so a shape paired with the wrong row after the deleted record would
  // show up in the comparison.
  deleted.deleted = {false, true, false};
  add("DeletedRecords", deleted, true);
  add("FieldValues", WithFields(), true);
  Fixture geographic = Of(1, {kPoint});
  geographic.prj = kGeographic;
  add("GeographicPrj", geographic, true);
  Fixture noCpg = Of(1, {kPoint});
  // The one column holds digits, so the encoding makes no difference. With other text the missing
  // .cpg does matter, as a case below shows.
  noCpg.cpg.reset();
  add("AsciiWithoutCpg", noCpg, true);
  Fixture latin = Of(1, {kPoint});
  latin.cpg = "ISO-8859-1";
  add("AsciiInLatin1", latin, true);
  for (const auto& [name, prj] : std::vector<std::pair<const char*, std::string>>{
           {"Nad83Prj", kNad83},
           {"PrjWithAuthoritiesOnLines", kWithAuthorities},
       }) {
    Fixture f = Of(1, {kPoint});
    f.prj = prj;
    add(name, f, true);
  }
  Fixture textDecimals = WithFields();
  textDecimals.fields[0].decimals = 1;  // the width stays 12
  add("TextFieldWithADecimalsByte", textDecimals, true);

  // Left to GDAL.
  Fixture projected = Of(1, {kPoint});
  projected.prj = kProjected;
  add("ProjectedPrj", projected, false);
  Fixture latinText = WithFields();
  latinText.cpg = "ISO-8859-1";
  latinText.rows[0][0] = "Caf\xE9";
  add("NonUtf8Cpg", latinText, false);
  Fixture badUtf8 = WithFields();
  // In UTF-8 the byte E9 opens a three-byte sequence, but here padding spaces follow it.
  badUtf8.rows[0][0] = "Caf\xE9";
  add("InvalidUtf8", badUtf8, false);
  Fixture noCpgLatin = WithFields();
  noCpgLatin.cpg.reset();
  add("NonAsciiWithoutCpg", noCpgLatin, false);  // GDAL would read it as ISO-8859-1
  add("HoleOutsideEveryOuter", Of(5, {{kA, Box(50, 50, 51, 51, false)}}), false);
  add("OnlyHoles", Of(5, {{Box(0, 0, 1, 1, false), Box(5, 5, 6, 6, false)}}), false);
  // The hole from 4 to 5 lies within both outer rings, 0 to 10 and 1 to 9, so extents alone cannot
  // tell whose it is.
  add("HoleInTwoOutersExtents", Of(5, {{kA, Box(1, 1, 9, 9), Box(4, 4, 5, 5, false)}}), false);
  Fixture garbled = Of(1, {kPoint});
  garbled.rows = {{"4x"}};
  add("GarbledNumber", garbled, false);
  // Keeps the header, the first record's header and 30 of its 96 content bytes, so the cut falls
  // within the box.
  add("TruncatedShp", Of(3, {kLine, kTwoLines}), false,
      [](const QDir& d, const std::string& n) { Truncate(d, n + ".shp", 100 + 8 + 30); });
  // Keeps the 65-byte header and the first record of 5 bytes. The cut falls between records, so it
  // shows only against the stated count.
  add("TruncatedDbf", Of(3, {kLine, kTwoLines}), false,
      [](const QDir& d, const std::string& n) { Truncate(d, n + ".dbf", 32 + 32 + 1 + 5); });
  // Byte 108 of the .shx is the offset of the second entry. It becomes 0x00100000 words, or
  // 2,097,152 bytes. The length 4 is passed because a literal taken as a C string would end at its
  // first zero.
  add("OffsetPastTheEnd", Of(3, {kLine, kTwoLines}), false,
      [](const QDir& d, const std::string& n) { Overwrite(d, n + ".shx", 108, std::string("\x00\x10\x00\x00", 4)); });
  // In the content the type and box take 36 bytes and the two counts 8, so the part starts lie at
  // 44 and 48. The second part now starts at point 64 of a record that has 5.
  add("PartPastItsPoints", Of(3, {kTwoLines}), false,
      [](const QDir& d, const std::string& n) { Overwrite(d, n + ".shp", 100 + 8 + 48, std::string("\x40\x00\x00\x00", 4)); });
  // Content byte 40 is the point count, set here to 2147483647. At 16 bytes a point the size
  // overflows 32 bits, so a bounds check has to be made in wider arithmetic or by division.
  add("PointCountPastTheRecord", Of(3, {kTwoLines}), false,
      [](const QDir& d, const std::string& n) { Overwrite(d, n + ".shp", 100 + 8 + 40, std::string("\xFF\xFF\xFF\x7F", 4)); });
  // The last record says it holds one point more than it does; past it is the end of the file.
  add("PointCountOneOverInTheLastRecord", Of(3, {kLine, kTwoLines}), false,
      [](const QDir& d, const std::string& n) { Overwrite(d, n + ".shp", 100 + 8 + 96 + 8 + 40, std::string("\x06\x00\x00\x00", 4)); });
  // Coordinate systems GDAL refuses as damaged, or that are not the ones read here.
  for (const auto& [name, prj] : std::vector<std::pair<const char*, std::string>>{
           {"EmptyGeogcsPrj", "GEOGCS[]"},
           {"NameOnlyGeogcsPrj", R"(GEOGCS["x"])"},
           {"NestedBracketsPrj", "GEOGCS[" + std::string(100'000, '[') + std::string(100'001, ']')},
           {"GeogcsWithoutMeridianAndUnitPrj", R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]]])"},
           {"OtherSpheroidPrj", kClarke1866},
           {"GeographicPrjThenMore", kGeographic + "GEOGCS[]"},
           {"GeographicPrjPaddedPastWhatItHolds", kGeographic + std::string(20'000, ' ')},
       }) {
    // Apart from the .prj this is a file the plain reader takes, so the text alone must make it
    // decline. In the nested case the brackets balance, and a parser that recursed on them would
    // go 100,000 levels deep.
    Fixture f = Of(1, {kPoint});
    f.prj = prj;
    add(name, f, false);
  }
  Fixture longCpg = Of(1, {kPoint});
  longCpg.cpg = "UTF-8" + std::string(300, '\n');
  add("CpgPaddedPastWhatItHolds", longCpg, false);
  add("RecordCountsDiffer", Of(1, {kPoint, kPoint}), false,
      [](const QDir& d, const std::string& n) { Overwrite(d, n + ".dbf", 4, std::string("\x01\x00\x00\x00", 4)); });
  return cases;
}

struct Opened {
  std::shared_ptr<FileVectorLayer> layer;
  std::string error;
};

// An empty query lets the plain reader have the file, while "1 = 1" sends it to GDAL, so two calls
// on one path can be compared. Exceptions other than Error pass through and fail the test.
Opened OpenOrError(const std::string& path, const std::string& query) {
  try {
    return {FileVectorLayer::Open(path, "ESRI Shapefile", query), {}};
  } catch (const Error& e) {
    return {nullptr, e.what()};
  }
}

// GoogleTest finds this through the namespace of CraftedCase and would otherwise print the bytes
// of the struct.
void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.name; }

class CraftedShapefileTest : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedShapefileTest, ReadAsGdalReadsItOrLeftToGdal) {
  const auto& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The set is written whole first and damaged afterwards, since harm edits files that must exist.
  const std::string path = Write(QDir(dir.path()), c.name, c.fixture);
  if (c.harm) c.harm(QDir(dir.path()), c.name);
  EXPECT_EQ(ReadsAsGdalDoes(path), c.plain);
  // Opening gives what GDAL gives, a damaged file GDAL's own error.
  const auto opened = OpenOrError(path, ""), gdal = OpenOrError(path, "1 = 1");
  EXPECT_EQ(opened.error, gdal.error);
  // If just one of the two opened, the comparison of the error texts above is what reports it.
  if (opened.layer && gdal.layer) ExpectSameLayer(*opened.layer, *gdal.layer);
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedShapefileTest, ::testing::ValuesIn(CraftedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes past the length a .shp's or .shx's header gives are no records: GDAL reads the file as
// that length says, and so does the check that the set's files hold the same number of records.
// Files that disagree within their lengths are still refused.
TEST(RecordCountTest, BytesPastTheLengthTheHeaderGivesAreNoRecords) {
  // The test opens the file with GDAL directly further down, and a layer read by the plain reader
  // does not promise that the driver is registered.
  if (!GDALGetDriverByName("ESRI Shapefile")) RegisterOGRShape();
  const Fixture two = Of(1, {kPoint, kPoint});
  // A whole record of its own, as the .shp and the .shx would hold a third point.
  std::string third, entry;
  // Record number 3 and a length of 10 words, then the 20 bytes of a point.
  Big32(third, 3), Big32(third, 10), third += ShapeRecord(1, kPoint);
  // The offset where that record would start: 100 + 56 = 156 bytes, or 78 words.
  Big32(entry, (100 + 2 * 28) / 2), Big32(entry, 10);
  const struct {
    const char* name;
    const char* file;
    std::string appended;
    int dbfRecords;
    const char* refused;  // "": read
  } rows[] = {
      {"zeros after the .shp's records", ".shp", std::string(24, '\0'), 2, ""},
      {"a third record after the .shp's length", ".shp", third, 2, ""},
      {"a third entry after the .shx's length", ".shx", entry, 2, ""},
      {"bytes after the .shp's records, a .dbf of one record", ".shp", std::string(24, '\0'), 1,
       "its .shp, .shx and .dbf hold 2, 2 and 1 records"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = Write(QDir(dir.path()), "trailing", two);
    // Replaces the low byte of the count; the other three are zero already, as Write stored 2.
    Overwrite(QDir(dir.path()), "trailing.dbf", 4, std::string(1, static_cast<char>(row.dbfRecords)));
    QFile file(dir.filePath(QString("trailing") + row.file));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(row.appended.data(), static_cast<qint64>(row.appended.size()));
    file.close();
    const Opened opened = OpenOrError(path, "");
    if (*row.refused) {
      EXPECT_NE(opened.error.find("\"" + path + "\" is not whole: " + row.refused), std::string::npos) << opened.error;
      continue;
    }
    EXPECT_EQ(opened.error, "");
    if (!opened.layer) continue;
    GDALDatasetUniquePtr gdal(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(gdal);
    int features = 0;
    // Reads the features one by one instead of asking for a count, so the number is of those GDAL
    // really delivers.
    for (auto& feature : *gdal->GetLayer(0)) features += feature != nullptr;
    EXPECT_EQ(features, 2);
    EXPECT_EQ(opened.layer->ShapeCount(), features);
  }
}

// A .dbf cut short, in its header or its records (a program still writing it), is refused,
// though GDAL would read the shapes without it; one without the end-of-file byte is whole.
TEST(RecordCountTest, ADbfCutShortIsRefused) {
  if (!GDALGetDriverByName("ESRI Shapefile")) RegisterOGRShape();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = Write(QDir(dir.path()), "cut", Of(1, {kPoint, kPoint}));
  const QString dbf = dir.filePath("cut.dbf");
  QFile read(dbf);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  const QByteArray bytes = read.readAll();
  read.close();
  // Builds the value from its last byte down. The cast to an unsigned type keeps bytes of 0x80 and
  // above from turning negative and spoiling the upper bits.
  const auto little = [&](int at, int length) {
    qint64 value = 0;
    for (int i = length - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
  };
  // 65 + 2 * 5 = 75 bytes. The file written is one longer, for the end-of-file byte, so keeping 75
  // drops just that byte and 74 cuts into the last record.
  const qint64 whole = little(8, 2) + little(4, 4) * little(10, 2);
  const struct {
    qint64 kept;
    std::string refused;  // "": read
  } rows[] = {
      {0, "its .dbf holds 0 bytes, fewer than the 32 of its header"},
      {20, "its .dbf holds 20 bytes, fewer than the 32 of its header"},
      {whole - 1, "its .dbf holds " + std::to_string(whole - 1) + " bytes, fewer than the " + std::to_string(whole) +
                      " its header gives"},
      {whole, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.kept) + " bytes kept");
    // Starts again from the bytes in memory for each row, so one cut does not add to the one
    // before.
    QFile cut(dbf);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(bytes.left(row.kept));
    cut.close();
    const Opened opened = OpenOrError(path, "");
    if (row.refused.empty()) {
      EXPECT_EQ(opened.error, "");
      EXPECT_EQ(opened.layer ? opened.layer->ShapeCount() : 0, 2);
    } else {
      EXPECT_EQ(opened.error, "\"" + path + "\" is not whole: " + row.refused);
    }
  }
}

// The limits refuse a file with GDAL's own words, before or while it is read.
TEST(PlainShapefileLimitsTest, RefusesAsGdalDoes) {
  QTemporaryDir dir;
  // Four features with 3 + 3 + 3 + 5 = 14 vertices, the numbers that the limits below are set
  // against.
  const std::string path = Write(QDir(dir.path()), "many", Of(3, {kLine, kLine, kLine, kTwoLines}));
  // Returns the error's text, or "not refused" if nothing was thrown, so that both readers can be
  // compared as strings.
  const auto refusal = [&](const LayerLimits& limits, bool plain) {
    try {
      if (plain) {
        VectorLayer layer;
        ReadPlainShapefile(layer, path, limits);
      } else {
        ByGdal(path, limits);
      }
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), TooLarge);
      return std::string(e.what());
    }
    return std::string("not refused");
  };
  const std::string end = "; a layer may hold at most 3 features and 100 vertices.";
  EXPECT_EQ(refusal({3, 100}, true), "\"" + path + "\" holds 4 features" + end);
  // GDAL's count is not asked for under a condition, so the stated count is checked by text.
  EXPECT_EQ(refusal({4, 10}, true), refusal({4, 10}, false));
  EXPECT_EQ(refusal({4, 10}, true), "\"" + path + "\" holds more than 10 vertices" + (LayerLimits{4, 10}).RefusalEnd());
  // Exactly 4 features and 14 vertices: a layer that just reaches its limits is still allowed.
  EXPECT_EQ(refusal({4, 14}, true), "not refused");
}

// Opening a plain shapefile never needs GDAL's reader, and the layer is writable as before.
TEST(PlainShapefileOpenTest, OpenUsesThePlainReader) {
  // In a fresh process, where nothing else has loaded the GIS module yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 needs both the right count and the GDAL module not
  // mapped. _Exit leaves at once, without running exit handlers or static destructors.
  EXPECT_EXIT(
      {
        const auto layer = FileVectorLayer::Open(SourceRoot() + "/demo/data/us-states.shp", "ESRI Shapefile");
        std::_Exit(layer->ShapeCount() == 51 && !NBRTest::IsMapped("libMapKitGdal.so") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Opened again in this process, because the layer made in the child is gone with it.
  auto layer = FileVectorLayer::Open(SourceRoot() + "/demo/data/us-states.shp", "ESRI Shapefile");
  EXPECT_EQ(layer->ShapeCount(), 51);
  EXPECT_TRUE(layer->Writable());
  ExpectSameLayer(*layer, *ByGdal(SourceRoot() + "/demo/data/us-states.shp"));
}

}  // namespace
