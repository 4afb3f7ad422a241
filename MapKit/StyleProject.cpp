/*
 * Reads a map style from XML into a list of layer descriptions, writes such a list back, and opens
 * the layers it names. Load also records the folder of the style file, which OpenLayers later puts
 * in front of relative paths. Loading does not open the layer files: a style with a missing one
 * still loads, and the failure shows up in the errors of OpenLayers.
 */
#include "StyleProject.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "Error.h"
#include "FileLayers.h"
#include "GdalSupport.h"
#include "ParamsXml.h"

namespace MapKit {

StyleProject StyleProject::Load(const std::string& path) {
  CheckLocalPath(path);
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw Error(NotFound, "Cannot read map style \"" + path + "\".");
  StyleProject project;
  // Set before parsing, because ReadParams is handed this folder for each params element.
  project.Folder = QFileInfo(file).absolutePath().toStdString();
  QXmlStreamReader xml(&file);
  bool root = false;
  try {
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      auto a = xml.attributes();
      // The first element must be the mapstyle root; the flag also lets a document without any
      // element be refused after the loop.
      if (!root) {
        if (xml.name() != QLatin1String("mapstyle")) throw Error(BadFormat, "not a map style");
        root = true;
        project.Name = a.value("name").toString().toStdString();
        if (a.hasAttribute("background")) {
          bool ok = false;
          int c = a.value("background").toInt(&ok);
          if (!ok) throw Error(BadFormat, "background is not a colour number");
          project.Background = c;
        }
        continue;
      }
      if (xml.name() == QLatin1String("layer")) {
        StyleLayer layer;
        layer.Name = a.value("name").toString().toStdString();
        layer.Path = a.value("path").toString().replace('\\', '/').toStdString();
        layer.Query = a.value("query").toString().toStdString();
        // A missing attribute counts as active; only "0" switches the layer off.
        layer.Active = a.value("active") != QLatin1String("0");
        if (layer.Path.empty()) throw Error(BadFormat, "a layer without a path");
        project.Layers.push_back(std::move(layer));
      } else if (xml.name() == QLatin1String("params") && !project.Layers.empty()) {
        ReadParams(xml, project.Layers.back().Params, project.Folder);
      }
    }
  } catch (const Error& e) {
    // Errors raised inside the loop carry no file name; they are wrapped here with the path, and
    // leave as BadFormat whatever their code was.
    throw Error(BadFormat, "Map style \"" + path + "\" is malformed: " + e.what() + ".");
  }
  // Broken XML does not throw but ends the loop, so it has to be asked for here.
  if (xml.hasError() || !root)
    throw Error(BadFormat, "Map style \"" + path + "\" is malformed: " + xml.errorString().toStdString() + ".");
  return project;
}

void StyleProject::Save(const std::string& path) const {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
  // before that leaves the old style as it was.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) throw Error(Refused, "Cannot write \"" + path + "\".");
  QXmlStreamWriter xml(&file);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement("mapstyle");
  xml.writeAttribute("version", "1");
  xml.writeAttribute("name", QString::fromStdString(Name));
  if (Background) xml.writeAttribute("background", QString::number(*Background));
  for (const auto& layer : Layers) {
    xml.writeStartElement("layer");
    xml.writeAttribute("name", QString::fromStdString(layer.Name));
    xml.writeAttribute("path", QString::fromStdString(layer.Path));
    if (!layer.Query.empty()) xml.writeAttribute("query", QString::fromStdString(layer.Query));
    xml.writeAttribute("active", layer.Active ? "1" : "0");
    // Must follow the layer's attributes, since the stream writer takes attributes only before an
    // element's content.
    WriteParams(xml, layer.Params);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  if (!file.commit()) throw Error(Refused, "Cannot write \"" + path + "\".");
}

StyleProject::Opened StyleProject::OpenLayers() const {
  Opened opened;
  for (const auto& entry : Layers) {
    std::string path = entry.Path;
    // With the folder "/maps", "shapes/states.shp" becomes "/maps/shapes/states.shp"; a path
    // starting with "/" stays as it is.
    if (!path.empty() && path.front() != '/' && !Folder.empty()) path = Folder + "/" + path;
    try {
      auto layer = OpenFileLayer(path, entry.Name.empty() ? path : entry.Name, entry.Query);
      // The style's parameters apply over any the file brought along.
      layer->Params() = entry.Params;
      layer->SetActive(entry.Active);
      // Failed layers leave no gap, so positions here can differ from those in Layers.
      opened.layers.push_back(layer);
    } catch (const std::exception& e) {
      opened.errors.push_back("Layer \"" + entry.Name + "\": " + e.what());
    }
  }
  return opened;
}

}  // namespace MapKit
