#include "ShapefileReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DegreesWkt.h"
#include "Error.h"
#include "ShapefileSet.h"

namespace MapKit {

namespace {

using Ring = std::vector<Point>;

// Bounds-checked little and big endian reads of one file's bytes.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  std::uint64_t Size() const { return data_.size(); }
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }
  std::uint8_t U8(std::uint64_t at) const { return static_cast<std::uint8_t>(data_[at]); }
  std::uint32_t Big32(std::uint64_t at) const {
    return std::uint32_t(U8(at)) << 24 | std::uint32_t(U8(at + 1)) << 16 | std::uint32_t(U8(at + 2)) << 8 | U8(at + 3);
  }
  std::uint32_t Little32(std::uint64_t at) const {
    return std::uint32_t(U8(at + 3)) << 24 | std::uint32_t(U8(at + 2)) << 16 | std::uint32_t(U8(at + 1)) << 8 | U8(at);
  }
  std::uint16_t Little16(std::uint64_t at) const { return static_cast<std::uint16_t>(U8(at + 1) << 8 | U8(at)); }
  double LittleDouble(std::uint64_t at) const {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | U8(at + static_cast<std::uint64_t>(i));
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string_view View(std::uint64_t at, std::uint64_t length) const { return data_.substr(at, length); }

 private:
  std::string_view data_;
};

// The kinds of field the GDAL reader makes of dBase field types.
enum class FieldKind { String, Integer, Integer64, Real, Date };

struct DbfField {
  std::string Name;
  FieldKind Kind;
  int Width;  // as GDAL states it: a date's holds its two slashes
  int Decimals;
  std::uint64_t Offset, Length;  // where the value is within a record
};

struct DecodedShape {
  int Type = XgisShapeTypeUnknown;  // none for a null or empty record
  std::vector<Ring> Parts;
  std::uint64_t Vertices = 0;
};

struct DecodedRecord {
  DecodedShape Shape;
  std::vector<std::optional<std::string>> Values;
};

int XgisTypeOf(std::uint32_t shpType) {
  switch (shpType) {
    case 1: case 11: case 21: return XgisShapeTypePoint;
    case 8: case 18: case 28: return XgisShapeTypeMultiPoint;
    case 3: case 13: case 23: return XgisShapeTypeArc;
    case 5: case 15: case 25: return XgisShapeTypePolygon;
    default: return XgisShapeTypeUnknown;  // null shapes, multipatches, unknown numbers
  }
}

bool HasZ(std::uint32_t shpType) { return shpType >= 11 && shpType <= 18; }

// Coordinates GDAL would read as they are: no "no data" markers, nothing infinite.
bool PlainCoordinate(double v) { return std::isfinite(v) && std::fabs(v) < 1e38; }

// .shp and .shx share their 100-byte header; the file length counts 16-bit words.
bool ValidHeader(const Bytes& file, std::uint32_t& shapeType) {
  if (!file.Has(0, 100) || file.Big32(0) != 9994 || file.Little32(28) != 1000) return false;
  if (std::uint64_t(file.Big32(24)) * 2 != file.Size()) return false;
  shapeType = file.Little32(32);
  return true;
}

bool ReadPoints(const Bytes& shp, std::uint64_t at, std::uint64_t count, Ring& points) {
  points.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const double x = shp.LittleDouble(at + 16 * i), y = shp.LittleDouble(at + 16 * i + 8);
    if (!PlainCoordinate(x) || !PlainCoordinate(y)) return false;
    points.push_back({x, y});
  }
  return true;
}

double SignedArea2(const Ring& r) {
  double sum = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) sum += r[i].X * r[i + 1].Y - r[i + 1].X * r[i].Y;
  return sum;
}

// Clockwise, counter-clockwise, or nothing when GDAL's two ways of telling (the turn at the
// lowest rightmost vertex, and the area's sign) could disagree.
std::optional<bool> Clockwise(const Ring& r) {
  const std::size_t n = r.size();  // closed: r[n-1] == r[0]
  std::size_t v = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (r[i].Y < r[v].Y || (r[i].Y == r[v].Y && r[i].X > r[v].X)) v = i;
  }
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (i != v && r[i] == r[v]) return std::nullopt;
  const Point& prev = r[v == 0 ? n - 2 : v - 1];
  const Point& next = r[v + 1 >= n - 1 ? 0 : v + 1];
  if (prev == r[v] || next == r[v]) return std::nullopt;
  const double dx0 = prev.X - r[v].X, dy0 = prev.Y - r[v].Y;
  const double dx1 = next.X - r[v].X, dy1 = next.Y - r[v].Y;
  const double cross = dx1 * dy0 - dx0 * dy1;
  const double area = SignedArea2(r);
  double xMin = r[0].X, xMax = r[0].X, yMin = r[0].Y, yMax = r[0].Y;
  for (const auto& p : r) {
    xMin = std::min(xMin, p.X), xMax = std::max(xMax, p.X);
    yMin = std::min(yMin, p.Y), yMax = std::max(yMax, p.Y);
  }
  if (cross == 0 || std::fabs(area) <= 1e-9 * (xMax - xMin) * (yMax - yMin)) return std::nullopt;
  if ((cross < 0) != (area < 0)) return std::nullopt;
  return cross < 0;
}

struct Envelope {
  double XMin, YMin, XMax, YMax;
  explicit Envelope(const Ring& r) : XMin(r[0].X), YMin(r[0].Y), XMax(r[0].X), YMax(r[0].Y) {
    for (const auto& p : r) {
      XMin = std::min(XMin, p.X), XMax = std::max(XMax, p.X);
      YMin = std::min(YMin, p.Y), YMax = std::max(YMax, p.Y);
    }
  }
  bool Contains(const Envelope& o) const { return XMin <= o.XMin && YMin <= o.YMin && XMax >= o.XMax && YMax >= o.YMax; }
};

enum class Where { Inside, Outside, Boundary };

Where Locate(const Point& p, const Ring& ring) {
  bool inside = false;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const Point& a = ring[i];
    const Point& b = ring[i + 1];
    const double cross = (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X);
    if (cross == 0 && p.X >= std::min(a.X, b.X) && p.X <= std::max(a.X, b.X) && p.Y >= std::min(a.Y, b.Y) &&
        p.Y <= std::max(a.Y, b.Y))
      return Where::Boundary;
    if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X) inside = !inside;
  }
  return inside ? Where::Inside : Where::Outside;
}

// The order GDAL gives the rings of a polygon record: each clockwise (outer) ring in file
// order, each followed by the counter-clockwise rings (holes) inside it in file order. Only
// when every ring's role and every hole's outer ring are beyond doubt.
std::optional<std::vector<Ring>> OrderRings(std::vector<Ring> rings) {
  if (rings.size() == 1) return rings;
  std::vector<bool> outer(rings.size());
  if (rings.size() > 5000) return std::nullopt;
  std::vector<Envelope> envelopes;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    const Ring& r = rings[i];
    if (r.size() < 4 || r.front() != r.back()) return std::nullopt;
    const auto clockwise = Clockwise(r);
    if (!clockwise) return std::nullopt;
    outer[i] = *clockwise;
    envelopes.emplace_back(r);
  }
  std::vector<std::vector<std::size_t>> holesOf(rings.size());
  // Keeps the containment tests cheap on any file; a polygon that needs more is left to GDAL.
  double work = static_cast<double>(rings.size()) * static_cast<double>(rings.size());
  bool anyOuter = false;
  for (std::size_t h = 0; h < rings.size(); ++h) {
    if (outer[h]) {
      anyOuter = true;
      continue;
    }
    std::optional<std::size_t> owner;
    for (std::size_t o = 0; o < rings.size(); ++o) {
      if (!outer[o] || !envelopes[o].Contains(envelopes[h])) continue;
      if (owner) return std::nullopt;  // inside two outer rings' extents
      owner = o;
    }
    if (!owner) return std::nullopt;
    const Ring& around = rings[*owner];
    work += static_cast<double>(rings[h].size()) * static_cast<double>(around.size());
    if (work > 5e7) return std::nullopt;
    bool strictlyInside = false;
    for (const auto& p : rings[h]) {
      const Where w = Locate(p, around);
      if (w == Where::Outside) return std::nullopt;
      strictlyInside = strictlyInside || w == Where::Inside;
    }
    if (!strictlyInside) return std::nullopt;
    holesOf[*owner].push_back(h);
  }
  if (!anyOuter) return std::nullopt;
  std::vector<Ring> ordered;
  ordered.reserve(rings.size());
  for (std::size_t o = 0; o < rings.size(); ++o) {
    if (!outer[o]) continue;
    ordered.push_back(std::move(rings[o]));
    for (std::size_t h : holesOf[o]) ordered.push_back(std::move(rings[h]));
  }
  return ordered;
}

// One .shp record (after its 8-byte header) as the shape GDAL would make, or nothing when
// the record is damaged or holds what only GDAL reproduces.
std::optional<DecodedShape> DecodeShape(const Bytes& shp, std::uint64_t at, std::uint64_t length, std::uint32_t fileType) {
  DecodedShape out;
  if (length < 4) return std::nullopt;
  const std::uint32_t type = shp.Little32(at);
  if (type == 0) return out;
  if (type != fileType) return std::nullopt;
  out.Type = XgisTypeOf(type);
  const bool z = HasZ(type);
  if (out.Type == XgisShapeTypePoint) {
    if (length < 20 + (z ? 8u : 0u)) return std::nullopt;
    Ring p;
    if (!ReadPoints(shp, at + 4, 1, p)) return std::nullopt;
    out.Parts.push_back(std::move(p));
    out.Vertices = 1;
    return out;
  }
  if (out.Type == XgisShapeTypeMultiPoint) {
    if (length < 40) return std::nullopt;
    const std::uint64_t count = shp.Little32(at + 36);
    if (count > 50'000'000 || 40 + 16 * count + (z ? 16 + 8 * count : 0) > length) return std::nullopt;
    if (count == 0) return DecodedShape{};
    Ring points;
    if (!ReadPoints(shp, at + 40, count, points)) return std::nullopt;
    out.Parts.push_back(std::move(points));
    out.Vertices = count;
    return out;
  }
  // Lines and polygons: parts, then points.
  if (length < 44) return std::nullopt;
  const std::uint64_t parts = shp.Little32(at + 36), count = shp.Little32(at + 40);
  if (parts > 10'000'000 || count > 50'000'000) return std::nullopt;
  if (44 + 4 * parts + 16 * count + (z ? 16 + 8 * count : 0) > length) return std::nullopt;
  if (parts == 0) return count == 0 ? std::optional(DecodedShape{}) : std::nullopt;
  std::vector<Ring> rings;
  rings.reserve(parts);
  const std::uint64_t pointsAt = at + 44 + 4 * parts;
  for (std::uint64_t i = 0; i < parts; ++i) {
    const std::uint64_t start = shp.Little32(at + 44 + 4 * i);
    const std::uint64_t end = i + 1 < parts ? shp.Little32(at + 48 + 4 * i) : count;
    if ((i == 0 && start != 0) || end <= start || end > count) return std::nullopt;
    Ring ring;
    if (!ReadPoints(shp, pointsAt + 16 * start, end - start, ring)) return std::nullopt;
    rings.push_back(std::move(ring));
  }
  out.Vertices = count;
  if (out.Type == XgisShapeTypePolygon) {
    auto ordered = OrderRings(std::move(rings));
    if (!ordered) return std::nullopt;
    out.Parts = std::move(*ordered);
  } else {
    out.Parts = std::move(rings);
  }
  return out;
}

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t more = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += more + 1;
  }
  return true;
}

bool Ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y)); });
}

// Which text GDAL gives unchanged: any valid UTF-8 (true), or ASCII only (false: code pages
// that keep ASCII as it is); nothing for an encoding left to GDAL.
std::optional<bool> Utf8Encoding(const std::optional<std::string_view>& cpg) {
  if (!cpg) return false;  // the code page in the .dbf header; all of them keep ASCII
  std::string_view name = *cpg;
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.remove_suffix(1);
  for (std::string_view utf8 : {"UTF-8", "UTF8"})
    if (EqualNoCase(name, utf8)) return true;
  for (std::string_view single : {"ISO-8859-1", "ISO88591", "8859-1", "LATIN1", "1252", "CP1252", "ANSI 1252", "ASCII", "US-ASCII"})
    if (EqualNoCase(name, single)) return false;
  return std::nullopt;
}

bool ReadFields(const Bytes& dbf, bool utf8, std::vector<DbfField>& fields, std::uint64_t& records,
                std::uint64_t& headerLength, std::uint64_t& recordLength) {
  if (!dbf.Has(0, 32)) return false;
  records = dbf.Little32(4);
  headerLength = dbf.Little16(8);
  recordLength = dbf.Little16(10);
  if (headerLength < 33 || headerLength > dbf.Size()) return false;
  const std::uint64_t descriptorSlots = (headerLength - 32) / 32;
  std::uint64_t offset = 1;  // the deletion mark
  bool ended = false;
  for (std::uint64_t i = 0; i <= descriptorSlots; ++i) {
    const std::uint64_t at = 32 + 32 * i;
    if (dbf.Has(at, 1) && dbf.U8(at) == 0x0D && at + 1 <= headerLength) {
      ended = true;
      break;
    }
    if (i == descriptorSlots || !dbf.Has(at, 32)) return false;
    std::string_view raw = dbf.View(at, 11);
    std::string name(raw.substr(0, raw.find('\0')));
    if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos ||
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return false;
    if (utf8 ? !ValidUtf8(name) : !Ascii(name)) return false;
    const char type = static_cast<char>(dbf.U8(at + 11));
    int width = dbf.U8(at + 16);
    int decimals = dbf.U8(at + 17);
    FieldKind kind;
    switch (type) {
      case 'C':  // the decimals byte of a text field says nothing about its width
        decimals = 0;
        kind = FieldKind::String;
        break;
      case 'N':
      case 'F':
        if (decimals > 0 || width >= 19) kind = FieldKind::Real;
        else if (width >= 10) kind = FieldKind::Integer64;
        else kind = FieldKind::Integer;
        break;
      case 'L':  // GDAL keeps logical values as their text
        decimals = 0;
        kind = FieldKind::String;
        break;
      case 'D':
        if (width != 8) return false;
        decimals = 0;
        kind = FieldKind::Date;
        break;
      default: return false;  // memo and the later dBase types
    }
    if (width == 0) return false;
    fields.push_back({std::move(name), kind, kind == FieldKind::Date ? width + 2 : width, decimals, offset,
                      static_cast<std::uint64_t>(width)});
    offset += static_cast<std::uint64_t>(width);
  }
  if (!ended || offset != recordLength) return false;
  return dbf.Has(headerLength, records * recordLength);
}

int XgisFieldTypeOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::Integer:
    case FieldKind::Integer64: return XgisFieldTypeNumber;
    case FieldKind::Real: return XgisFieldTypeFloat;
    case FieldKind::Date: return XgisFieldTypeDate;
    default: return XgisFieldTypeString;
  }
}

// The field's text as the GDAL reader gives it; nothing for a value it would leave unset
// (returned in unset), false for a value whose reading by GDAL is in doubt.
bool DecodeValue(std::string_view raw, const DbfField& field, bool utf8, std::optional<std::string>& value) {
  std::string_view v = raw.substr(0, raw.find('\0'));
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  value.reset();
  switch (field.Kind) {
    case FieldKind::String:
      if (v.empty()) return true;
      if (utf8 ? !ValidUtf8(v) : !Ascii(v)) return false;
      value = std::string(v);
      return true;
    case FieldKind::Integer:
    case FieldKind::Integer64: {
      if (v.empty() || v.front() == '*') return true;
      // One optional sign, then digits, as strtoll reads them whole.
      std::string_view digits = v;
      if (digits.front() == '+') digits.remove_prefix(1);
      if (v.front() == '+' && !digits.empty() && digits.front() == '-') return false;
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec != std::errc() || end != digits.data() + digits.size()) return false;
      if (field.Kind == FieldKind::Integer && (n > INT32_MAX || n < INT32_MIN)) return false;
      value = std::to_string(n);
      return true;
    }
    case FieldKind::Real: {
      if (v.empty() || v.front() == '*') return true;
      std::string_view number = v;
      if (number.front() == '+') number.remove_prefix(1);
      if (number.empty() || number.front() == '+' || (v.front() == '+' && number.front() == '-')) return false;
      // Plain decimal numbers only: no "inf", "nan" or hexadecimal forms.
      if (number.find_first_not_of("0123456789.-eE+") != std::string_view::npos) return false;
      double d = 0;
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
      if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(d)) return false;
      char text[128];
      auto [last, fec] = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, field.Decimals);
      if (fec != std::errc() || last - text > 60) return false;
      value = std::string(text, last);
      return true;
    }
    case FieldKind::Date: {
      if (v == "00000000") return true;
      if (v.size() != 8 || v.find_first_not_of("0123456789") != std::string_view::npos) return false;
      const int month = (v[4] - '0') * 10 + (v[5] - '0'), day = (v[6] - '0') * 10 + (v[7] - '0');
      if (month < 1 || month > 12 || day < 1 || day > 31) return false;
      value = std::string(v.substr(0, 4)) + "/" + std::string(v.substr(4, 2)) + "/" + std::string(v.substr(6, 2));
      return true;
    }
  }
  return false;
}

// A whole file read into memory, or nothing when it cannot be read or holds more than
// largest bytes (checked as it is read: a file can grow after its size was asked). Not
// mapped, so that a file cut short meanwhile cannot fault.
std::optional<QByteArray> ReadAtMost(const QString& path, qint64 largest) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes;
  bytes.reserve(std::min(file.size(), largest + 1));
  for (;;) {
    const QByteArray chunk = file.read(std::min<qint64>(largest + 1 - bytes.size(), 1 << 20));
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    if (chunk.isEmpty()) return bytes;
    bytes += chunk;
    if (bytes.size() > largest) return std::nullopt;
  }
}

std::string_view View(const QByteArray& bytes) { return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// The side file of the .shp as GDAL finds it (ShapefileMember); empty where there is none.
QString SideFile(const QString& shp, const char* extension) {
  const QString member = QString::fromStdString(ShapefileMember(shp.toStdString(), extension).string());
  return QFileInfo(member).isFile() ? member : QString();
}

// Reads `length` bytes at `at`; fewer when the file ends first.
QByteArray ReadAt(QFile& file, qint64 at, qint64 length) {
  if (!file.seek(at)) return {};
  return file.read(length);
}

std::uint32_t Big32(const QByteArray& bytes, int at) {
  return Bytes(View(bytes)).Big32(static_cast<std::uint64_t>(at));
}

// Where the records of a .shp or .shx end: at the length its header gives, as GDAL reads it;
// bytes past it are no records. A file cut short before that length ends where it ends.
qint64 RecordsEnd(QFile& file) {
  const QByteArray header = ReadAt(file, 24, 4);
  const qint64 size = file.size();
  return header.size() == 4 ? std::min(size, qint64(Big32(header, 0)) * 2) : size;
}

// The records of a .shp within the length its header gives, counted along their headers;
// nothing when one of those headers is cut short.
std::optional<std::uint64_t> ShpRecords(QFile& shp) {
  const qint64 end = RecordsEnd(shp);
  std::uint64_t records = 0;
  for (qint64 at = 100; at < end; ++records) {
    const QByteArray header = ReadAt(shp, at, 8);
    if (header.size() != 8) return std::nullopt;
    at += 8 + qint64(Big32(header, 4)) * 2;
  }
  return records;
}

}  // namespace

void CheckRecordCounts(const std::string& path) {
  const QString file = QString::fromStdString(path);
  if (!file.endsWith(".shp", Qt::CaseInsensitive)) return;
  const QString shxPath = SideFile(file, ".shx"), dbfPath = SideFile(file, ".dbf");
  QFile shp(file), shx(shxPath), dbf(dbfPath);
  if (shxPath.isEmpty() || !shp.open(QIODevice::ReadOnly) || !shx.open(QIODevice::ReadOnly)) return;
  // The .shx names each record of the .shp: the count is its length; the .dbf states its own.
  const qint64 indexEnd = RecordsEnd(shx);
  const qint64 indexed = indexEnd < 100 ? 0 : (indexEnd - 100) / 8;
  std::optional<std::uint64_t> stated;
  const std::string start = "\"" + path + "\" is not whole: ";
  if (!dbfPath.isEmpty() && dbf.open(QIODevice::ReadOnly)) {
    // Its header and every record it states: a .dbf cut short (still being written, say) is no
    // table, though GDAL would read the shapes without it.
    const QByteArray header = ReadAt(dbf, 0, 32);
    const Bytes fields(View(header));
    const std::uint64_t whole = header.size() < 32 ? 32 : fields.Little16(8) + std::uint64_t(fields.Little32(4)) * fields.Little16(10);
    if (static_cast<std::uint64_t>(dbf.size()) < whole)
      throw Error(BadFormat, start + "its .dbf holds " + std::to_string(dbf.size()) + " bytes, fewer than the " +
                                 std::to_string(whole) + (header.size() < 32 ? " of its header" : " its header gives"));
    stated = fields.Little32(4);
  }
  // The .shp agrees when the .shx's last entry is its last record, with that number, ending it.
  bool shpAgrees = indexed == 0 ? shp.size() <= 100 : false;
  if (indexed > 0) {
    const QByteArray last = ReadAt(shx, 100 + 8 * (indexed - 1), 8);
    const qint64 at = last.size() == 8 ? qint64(Big32(last, 0)) * 2 : 0, length = last.size() == 8 ? qint64(Big32(last, 4)) * 2 : 0;
    const QByteArray header = at >= 100 ? ReadAt(shp, at, 8) : QByteArray();
    shpAgrees = header.size() == 8 && Big32(header, 0) == static_cast<std::uint32_t>(indexed) &&
                qint64(Big32(header, 4)) * 2 == length && at + 8 + length == shp.size();
  }
  if (shpAgrees && (!stated || *stated == static_cast<std::uint64_t>(indexed))) return;
  const std::optional<std::uint64_t> inShp = ShpRecords(shp);
  const std::string end = "; they are files of different saves";
  // Records numbered or placed otherwise are the reader's to judge, not a count's.
  if (inShp && *inShp == static_cast<std::uint64_t>(indexed) && (!stated || *stated == *inShp)) return;
  if (!inShp)
    throw Error(BadFormat, start + "its .shp does not end with the last of the " + std::to_string(indexed) +
                               " records its .shx names" + end);
  throw Error(BadFormat, start + (stated ? "its .shp, .shx and .dbf hold " : "its .shp and .shx hold ") +
                             std::to_string(*inShp) + (stated ? ", " : " and ") + std::to_string(indexed) +
                             (stated ? " and " + std::to_string(*stated) : std::string()) + " records" + end);
}

std::optional<int> ReadPlainShapefile(VectorLayer& layer, const ShapefileFiles& files, const std::string& path,
                                      const LayerLimits& limits) {
  if (files.HasFieldXml) return std::nullopt;
  if (files.Prj && !IsDegreesWkt(*files.Prj)) return std::nullopt;
  const auto utf8 = Utf8Encoding(files.Cpg);
  if (!utf8) return std::nullopt;
  const Bytes shp(files.Shp), shx(files.Shx), dbf(files.Dbf);
  std::uint32_t fileType = 0, indexType = 0;
  if (!ValidHeader(shp, fileType) || !ValidHeader(shx, indexType) || fileType != indexType) return std::nullopt;
  if (XgisTypeOf(fileType) == XgisShapeTypeUnknown) return std::nullopt;
  if ((shx.Size() - 100) % 8 != 0) return std::nullopt;
  const std::uint64_t count = (shx.Size() - 100) / 8;
  std::vector<DbfField> fields;
  std::uint64_t records = 0, headerLength = 0, recordLength = 0;
  if (!ReadFields(dbf, *utf8, fields, records, headerLength, recordLength) || records != count) return std::nullopt;

  const auto tooLarge = [&](const std::string& held) {
    return Error(TooLarge, "\"" + path + "\" holds " + held + limits.RefusalEnd());
  };
  if (count > 0 && count > limits.MaxFeatures) throw tooLarge(std::to_string(count) + " features");

  std::vector<DecodedRecord> decoded;
  decoded.reserve(std::min<std::uint64_t>(count, 65536));
  std::uint64_t features = 0, vertices = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t recordAt = headerLength + i * recordLength;
    if (dbf.U8(recordAt) == '*') continue;  // deleted: GDAL passes over it unread
    const std::uint64_t offset = std::uint64_t(shx.Big32(100 + 8 * i)) * 2;
    const std::uint64_t length = std::uint64_t(shx.Big32(104 + 8 * i)) * 2;
    if (offset < 100 || !shp.Has(offset, 8 + length) || shp.Big32(offset) != i + 1 ||
        std::uint64_t(shp.Big32(offset + 4)) * 2 != length)
      return std::nullopt;
    auto shape = DecodeShape(shp, offset + 8, length, fileType);
    if (!shape) return std::nullopt;
    DecodedRecord record{std::move(*shape), {}};
    record.Values.resize(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f)
      if (!DecodeValue(dbf.View(recordAt + fields[f].Offset, fields[f].Length), fields[f], *utf8, record.Values[f]))
        return std::nullopt;
    vertices += record.Shape.Vertices;
    if (vertices > limits.MaxVertices) throw tooLarge("more than " + std::to_string(limits.MaxVertices) + " vertices");
    if (record.Shape.Type != XgisShapeTypeUnknown) ++features;
    if (features > limits.MaxFeatures) throw tooLarge("more than " + std::to_string(limits.MaxFeatures) + " features");
    if (record.Shape.Type != XgisShapeTypeUnknown) decoded.push_back(std::move(record));
  }

  for (const auto& f : fields) layer.AddField(f.Name, XgisFieldTypeOf(f.Kind), f.Width, f.Decimals);
  int firstType = XgisShapeTypeUnknown;
  for (auto& record : decoded) {
    auto s = layer.CreateShape(record.Shape.Type);
    s->Lock(1);
    const bool points = record.Shape.Type == XgisShapeTypePoint || record.Shape.Type == XgisShapeTypeMultiPoint;
    for (const auto& part : record.Shape.Parts) {
      if (!points) s->AddPart();
      for (const auto& p : part) s->AddPoint(p);
    }
    s->Unlock();
    for (std::size_t f = 0; f < fields.size(); ++f)
      if (record.Values[f]) s->SetField(fields[f].Name, *record.Values[f]);
    if (firstType == XgisShapeTypeUnknown) firstType = s->ShapeType();
  }
  return firstType;
}

std::optional<int> ReadPlainShapefile(VectorLayer& layer, const std::string& path, const LayerLimits& limits) {
  const QString file = QString::fromStdString(path);
  if (!file.endsWith(".shp", Qt::CaseInsensitive) || QFileInfo::exists(file + ".xml")) return std::nullopt;
  const QString shx = SideFile(file, ".shx"), dbf = SideFile(file, ".dbf"), cpg = SideFile(file, ".cpg"), prj = SideFile(file, ".prj");
  if (shx.isEmpty() || dbf.isEmpty()) return std::nullopt;
  // Read whole, so a very large file is left to GDAL, which reads it record by record. The
  // side files hold a code page name and one coordinate system: anything longer is no
  // file this reader would take.
  constexpr qint64 kLargest = 128 << 20, kLargestCpg = 256, kLargestPrj = 16 << 10;
  for (const QString& f : {file, shx, dbf})
    if (QFileInfo(f).size() > kLargest) return std::nullopt;
  if ((!cpg.isEmpty() && QFileInfo(cpg).size() > kLargestCpg) || (!prj.isEmpty() && QFileInfo(prj).size() > kLargestPrj))
    return std::nullopt;
  std::optional<QByteArray> cpgBytes, prjBytes;
  if (!cpg.isEmpty() && !(cpgBytes = ReadAtMost(cpg, kLargestCpg))) return std::nullopt;
  if (!prj.isEmpty() && !(prjBytes = ReadAtMost(prj, kLargestPrj))) return std::nullopt;
  const auto shpBytes = ReadAtMost(file, kLargest), shxBytes = ReadAtMost(shx, kLargest), dbfBytes = ReadAtMost(dbf, kLargest);
  if (!shpBytes || !shxBytes || !dbfBytes) return std::nullopt;
  ShapefileFiles files{View(*shpBytes), View(*shxBytes), View(*dbfBytes), {}, {}, false};
  if (cpgBytes) files.Cpg = View(*cpgBytes);
  if (prjBytes) files.Prj = View(*prjBytes);
  return ReadPlainShapefile(layer, files, path, limits);
}

}  // namespace MapKit
