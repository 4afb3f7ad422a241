/*
 * Reads vector files into a layer and writes a layer out as a shapefile, both through OGR. Reading
 * walks the layers of the dataset in turn: filter, coordinate conversion to WGS84 degrees, fields,
 * then each feature's geometry and attributes, with the size limits applied along the way. Writing
 * goes the other way, through a shapefile built in GDAL's memory file system and copied out only
 * once it is closed and free of errors. In both, EnsureGdal comes before any other GDAL call, and
 * a QuietGdalErrors object must live across the work so that failures GDAL merely reports still
 * stop it.
 */
#include "VectorFiles.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "DxfExpansion.h"
#include "AtomicFile.h"
#include "Error.h"
#include "GdalStart.h"
#include "OgrGeometry.h"
#include "ShapefileSet.h"
#include "VectorLayer.h"

namespace MapKit {

namespace {

// Each call adds one part, so a shape with several lines or rings is built by calling this once
// for each.
void AddRing(Shape& shape, const OGRLineString& line, OGRCoordinateTransformation* ct) {
  shape.AddPart();
  for (int i = 0; i < line.getNumPoints(); ++i) {
    double x = line.getX(i), y = line.getY(i);
    // A point that cannot be converted is left out and the rest of the line is kept.
    if (ct && !ct->Transform(1, &x, &y)) continue;
    shape.AddPoint({x, y});
  }
}

// Adds the geometry as one or more shapes of the layer; returns the shapes made.
std::vector<std::shared_ptr<Shape>> AddGeometry(VectorLayer& layer, const OGRGeometry* g, OGRCoordinateTransformation* ct) {
  std::vector<std::shared_ptr<Shape>> made;
  // A feature without geometry makes no shape, so its attributes are not kept either.
  if (!g || g->IsEmpty()) return made;
  // Flattening drops the Z and M variants of the type, so a 3D point takes the same case as a flat
  // one.
  auto type = wkbFlatten(g->getGeometryType());
  auto one = [&](int shapeType) {
    auto s = layer.CreateShape(shapeType);
    s->Lock(1);
    made.push_back(s);
    return s;
  };
  switch (type) {
    case wkbPoint: {
      auto s = one(XgisShapeTypePoint);
      const auto* p = g->toPoint();
      double x = p->getX(), y = p->getY();
      // When the conversion fails the shape stays in the layer without a point, and it still
      // counts as a feature.
      if (!ct || ct->Transform(1, &x, &y)) s->AddPoint({x, y});
      break;
    }
    case wkbMultiPoint: {
      auto s = one(XgisShapeTypeMultiPoint);
      for (const auto* p : *g->toMultiPoint()) {
        double x = p->getX(), y = p->getY();
        if (!ct || ct->Transform(1, &x, &y)) s->AddPoint({x, y});
      }
      break;
    }
    case wkbLineString:
    case wkbLinearRing: AddRing(*one(XgisShapeTypeArc), *g->toLineString(), ct); break;
    case wkbMultiLineString: {
      auto s = one(XgisShapeTypeArc);
      for (const auto* l : *g->toMultiLineString()) AddRing(*s, *l, ct);
      break;
    }
    case wkbPolygon: {
      auto s = one(XgisShapeTypePolygon);
      for (const auto* r : *g->toPolygon()) AddRing(*s, *r, ct);
      break;
    }
    case wkbMultiPolygon: {
      // All rings of all polygons become parts of one shape: two polygons with one hole each give
      // one shape of four parts.
      auto s = one(XgisShapeTypePolygon);
      for (const auto* poly : *g->toMultiPolygon())
        for (const auto* r : *poly) AddRing(*s, *r, ct);
      break;
    }
    // The layer has no mixed shapes, so each member is added by itself; the caller gives every
    // resulting shape the attributes of the feature.
    case wkbGeometryCollection:
      for (const auto* part : *g->toGeometryCollection()) {
        auto more = AddGeometry(layer, part, ct);
        made.insert(made.end(), more.begin(), more.end());
      }
      break;
    default:
      // Arcs and other curves are replaced by straight segments and added again. The result has no
      // curves left, so this happens once. Types with neither a case above nor curves make no
      // shape.
      if (g->hasCurveGeometry()) {
        std::unique_ptr<OGRGeometry> linear(g->getLinearGeometry());
        auto more = AddGeometry(layer, linear.get(), ct);
        made.insert(made.end(), more.begin(), more.end());
      }
      break;
  }
  for (auto& s : made) s->Unlock();
  return made;
}

// Types without a match of their own are written as text.
OGRFieldType OgrTypeOf(int type) {
  switch (type) {
    case XgisFieldTypeNumber: return OFTInteger64;
    case XgisFieldTypeFloat: return OFTReal;
    case XgisFieldTypeBoolean: return OFTInteger;
    case XgisFieldTypeDate: return OFTDate;
    default: return OFTString;
  }
}

// There is no way back to Boolean: such a field is written as an integer and reads as a Number.
int FieldTypeOf(OGRFieldType type) {
  switch (type) {
    case OFTInteger:
    case OFTInteger64: return XgisFieldTypeNumber;
    case OFTReal: return XgisFieldTypeFloat;
    case OFTDate:
    case OFTDateTime: return XgisFieldTypeDate;
    default: return XgisFieldTypeString;
  }
}

// Lines are declared as multi-part and polygons as plain, yet a shapefile polygon may still hold
// several parts. Other shape types are refused here, before any shape is written.
OGRwkbGeometryType OgrGeometryTypeOf(int shapeType) {
  switch (shapeType) {
    case XgisShapeTypePoint: return wkbPoint;
    case XgisShapeTypeMultiPoint: return wkbMultiPoint;
    case XgisShapeTypeArc: return wkbMultiLineString;
    case XgisShapeTypePolygon: return wkbPolygon;
    default: throw Error(InvalidArgument, "A shapefile needs a point, multipoint, line or polygon shape type.");
  }
}

}  // namespace

// Returns the type of the first shape made, or XgisShapeTypeUnknown when the file gives none.
// Refusals come as Error: TooLarge for the limits, InvalidArgument for the query, BadFormat for
// the file.
int ReadVectorFile(VectorLayer& into, const std::string& path, const std::string& driver, const std::string& query,
                   const LayerLimits& limits) {
  EnsureGdal();
  // This has to come before the dataset is opened for reading, since OGR copies inserted blocks
  // into the features it returns.
  if (driver == "DXF") CheckDxfExpansion(path, limits);
  QuietGdalErrors quiet;
  const char* drivers[] = {driver.c_str(), nullptr};
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
  if (!ds) throw Error(BadFormat, "Cannot open \"" + path + "\" as " + driver + ": " + LastGdalError("unreadable file") + ".");
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  // Without this, GDAL puts latitude first for WGS84, and the converted x and y would change
  // places.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const auto tooLarge = [&](const std::string& held) {
    return Error(TooLarge, "\"" + path + "\" holds " + held + limits.RefusalEnd());
  };
  // These totals run across all layers of the file, so many small layers cannot add up to more
  // than the limits.
  std::uint64_t features = 0, vertices = 0;
  int shapeType = XgisShapeTypeUnknown;
  for (auto* ogrLayer : ds->GetLayers()) {
    // The same condition is set on every layer, so one layer that rejects it ends the whole read.
    if (!query.empty() && ogrLayer->SetAttributeFilter(query.c_str()) != OGRERR_NONE)
      throw Error(InvalidArgument, "Query \"" + query + "\" is not a valid condition: " + LastGdalError("syntax error") + ".");
    // Stays null for a layer in degrees or without a coordinate system, and its coordinates are
    // then taken as they are.
    std::unique_ptr<OGRCoordinateTransformation> ct;
    if (const auto* srs = ogrLayer->GetSpatialRef(); srs && !srs->IsGeographic()) {
      // The layer's own reference is const, so the axis order is set on a copy.
      OGRSpatialReference source(*srs);
      source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      ct.reset(OGRCreateCoordinateTransformation(&source, &wgs84));
      if (!ct) throw Error(BadFormat, "\"" + path + "\" uses coordinates that cannot be turned into degrees.");
    }
    auto* defn = ogrLayer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
      const auto* f = defn->GetFieldDefn(i);
      into.AddField(f->GetNameRef(), FieldTypeOf(f->GetType()), f->GetWidth(), f->GetPrecision());
    }
    // A count the format keeps refuses an oversized file before anything is read.
    if (const GIntBig stated = ogrLayer->GetFeatureCount(FALSE); stated > 0 && static_cast<std::uint64_t>(stated) > limits.MaxFeatures)
      throw tooLarge(std::to_string(stated) + " features");
    for (auto& feature : *ogrLayer) {
      // Vertices are counted on the OGR geometry, before AddGeometry copies it, so one huge
      // feature is refused without being added.
      vertices += VertexCount(feature->GetGeometryRef());
      if (vertices > limits.MaxVertices) {
        into.RevertAll();
        throw tooLarge("more than " + std::to_string(limits.MaxVertices) + " vertices");
      }
      auto shapes = AddGeometry(into, feature->GetGeometryRef(), ct.get());
      // Shapes are counted rather than OGR features: a collection of three points adds 3. Reaching
      // the limit exactly is still allowed.
      features += shapes.size();
      if (features > limits.MaxFeatures) {
        into.RevertAll();
        throw tooLarge("more than " + std::to_string(limits.MaxFeatures) + " features");
      }
      // Values pass as text, and a field that is unset or null is not set on the shape.
      for (auto& s : shapes) {
        for (int i = 0; i < defn->GetFieldCount(); ++i)
          if (feature->IsFieldSetAndNotNull(i)) s->SetField(defn->GetFieldDefn(i)->GetNameRef(), feature->GetFieldAsString(i));
        if (shapeType == XgisShapeTypeUnknown) shapeType = s->ShapeType();
      }
    }
  }
  // GDAL reads on past damaged records; a layer missing some of its shapes is no layer.
  if (quiet.Failed()) {
    into.RevertAll();
    throw Error(BadFormat, "\"" + path + "\" is damaged: " + quiet.FirstFailure() + ".");
  }
  return shapeType;
}

// Failures up to the final save throw before any file on disk is touched; false comes only from
// WriteFilesAtomically. Shapes of another type than the one asked for are left out.
bool WriteShapefile(const VectorLayer& from, const std::string& path, int type, const ShapefileCheck& mayReplace) {
  EnsureGdal();
  QuietGdalErrors quiet;
  const std::filesystem::path target(path);
  const std::string base = target.stem().string();
  // The new set is made in memory first, then saved beside the old one and put in its place
  // as one, so a failed save leaves the old shapefile whole.
  static std::atomic<unsigned> saves{0};
  // The counter gives each save a folder of its own, so two saves at the same time, even of equal
  // names, do not mix.
  const std::string work = "/vsimem/mapkit-save-" + std::to_string(saves++) + "/";
  struct Scratch {
    std::string folder;
    // Clears the memory files on every way out, throws included. It is declared before the
    // dataset, so the dataset is closed first.
    ~Scratch() { VSIRmdirRecursive(folder.c_str()); }
  } scratch{work};
  const std::string tmpPath = work + base + ".shp";
  auto* drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  if (!drv) throw Error(BadFormat, "The shapefile writer is not available.");
  GDALDatasetUniquePtr ds(drv->Create(tmpPath.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) throw Error(BadFormat, "Cannot create \"" + path + "\": " + LastGdalError("write failed") + ".");
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  // The list must end with null. The encoding has the text of the attribute table written as
  // UTF-8.
  const char* options[] = {"ENCODING=UTF-8", nullptr};
  auto* layer = ds->CreateLayer(base.c_str(), &wgs84, OgrGeometryTypeOf(type), const_cast<char**>(options));
  if (!layer) throw Error(BadFormat, "Cannot create \"" + path + "\": " + LastGdalError("write failed") + ".");
  for (const auto& f : from.Fields()) {
    OGRFieldDefn defn(f.Name.c_str(), OgrTypeOf(f.Type));
    // A width or precision of 0 leaves the choice to the driver.
    if (f.Width > 0) defn.SetWidth(f.Width);
    if (f.Decimals > 0) defn.SetPrecision(f.Decimals);
    if (layer->CreateField(&defn) != OGRERR_NONE) throw Error(BadFormat, "Cannot create field \"" + f.Name + "\".");
  }
  for (const auto& s : from.Shapes()) {
    if (s->ShapeType() != type) continue;  // a shapefile holds one kind of shape
    OGRFeature feature(layer->GetLayerDefn());
    for (std::size_t i = 0; i < from.Fields().size(); ++i) {
      std::string v = s->GetField(from.Fields()[i].Name);
      // Index i fits because the fields were created in the order of from.Fields(). Empty text
      // leaves the field unset.
      if (!v.empty()) feature.SetField(static_cast<int>(i), v.c_str());
    }
    auto geometry = ToOgrGeometry(*s);
    // A shape that gives no geometry is still written, as a record with attributes only.
    if (geometry) feature.SetGeometry(geometry.get());
    if (layer->CreateFeature(&feature) != OGRERR_NONE)
      throw Error(BadFormat, "Cannot write a shape to \"" + path + "\": " + LastGdalError("write failed") + ".");
  }
  ds.reset();  // flush and close
  // Tested only after closing, because data written out on closing can fail too.
  if (quiet.Failed()) throw Error(BadFormat, "Cannot write \"" + path + "\": " + quiet.FirstFailure() + ".");
  std::vector<std::string> contents;
  contents.reserve(ShapefileSetExtensions().size());  // the pointers and views below stay valid
  std::vector<std::pair<std::string, std::string*>> made;
  for (const std::string& ext : ShapefileSetExtensions()) {
    vsi_l_offset length = 0;
    // FALSE leaves the buffer with the memory file, which goes away with the scratch folder, so
    // the bytes are copied below.
    const GByte* bytes = VSIGetMemFileBuffer((work + base + ext).c_str(), &length, FALSE);
    // Members of the set that the driver did not write are passed over.
    if (!bytes) continue;
    contents.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    made.emplace_back(ext, &contents.back());
  }
  // Every file of this save carries its mark, in the temporaries before any is put in place.
  MarkSave(made);
  // Filled only after MarkSave, so that it takes the marked contents.
  std::vector<Platform::FileToWrite> files;
  // Under the names the set's files have (".SHX" beside a ".shp" stays ".SHX").
  for (const auto& [ext, bytes] : made) files.push_back({ShapefileMember(target, ext), *bytes});
  Platform::SetReplaceCheck check;
  if (mayReplace)
    check = [&](const std::vector<std::filesystem::path>& temporaries) {
      std::vector<std::pair<std::filesystem::path, std::filesystem::path>> set;
      // Pairs each final path with its temporary by position, which relies on both lists having
      // the same order.
      for (std::size_t i = 0; i < files.size(); ++i) set.emplace_back(files[i].Path, temporaries[i]);
      return mayReplace(set);
    };
  // Raises the system's error 75 with the reason, as every other save does.
  if (!Platform::WriteFilesAtomically(files, check)) return false;
  // Spatial index files of the old contents would no longer match.
  for (const char* ext : {".qix", ".sbn", ".sbx"}) {
    // The new set is already in place, so an index that is missing or cannot be removed does not
    // turn the save into a failure.
    std::error_code ec;
    std::filesystem::remove(ShapefileMember(target, ext), ec);
  }
  return true;
}

}  // namespace MapKit
