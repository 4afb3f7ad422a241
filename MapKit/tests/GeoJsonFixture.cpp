/*
 * Each GeoJSON feature becomes one shape holding its geometry and two property values. Every ring
 * turns into a part of that shape, with nothing marking a hole as such, and several polygons of
 * one feature share the shape. A path that cannot be opened throws std::runtime_error.
 */
#include "GeoJsonFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace MapKitTest {

namespace {
void AddPolygon(MapKit::Shape& shape, const QJsonArray& rings) {
  for (const auto& ring : rings) {
    shape.AddPart();
    for (const auto& pos : ring.toArray()) {
      auto xy = pos.toArray();
      shape.AddPoint({xy.at(0).toDouble(), xy.at(1).toDouble()});
    }
  }
}
}  // namespace

std::shared_ptr<MapKit::VectorLayer> LoadGeoJsonPolygons(const std::string& path, const std::string& layerName) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open " + path);
  // Malformed JSON throws nothing: fromJson gives a null document, and the layer comes back with
  // its fields but no shapes.
  auto doc = QJsonDocument::fromJson(file.readAll());
  auto layer = std::make_shared<MapKit::VectorLayer>();
  layer->SetName(layerName);
  layer->AddField("name", MapKit::XgisFieldTypeString, 40, 0);
  layer->AddField("postal", MapKit::XgisFieldTypeString, 4, 0);
  for (const auto& f : doc.object().value("features").toArray()) {
    auto feature = f.toObject();
    auto geometry = feature.value("geometry").toObject();
    auto shape = layer->CreateShape(MapKit::XgisShapeTypePolygon);
    shape->Lock(1);
    if (geometry.value("type").toString() == "Polygon") {
      AddPolygon(*shape, geometry.value("coordinates").toArray());
    } else {
      // Whatever is not a Polygon is read as a MultiPolygon, whose coordinates nest one level
      // deeper; a null geometry adds no parts.
      for (const auto& poly : geometry.value("coordinates").toArray()) AddPolygon(*shape, poly.toArray());
    }
    shape->Unlock();
    auto props = feature.value("properties").toObject();
    shape->SetField("name", props.value("name").toString().toStdString());
    shape->SetField("postal", props.value("postal").toString().toStdString());
  }
  return layer;
}

}  // namespace MapKitTest
