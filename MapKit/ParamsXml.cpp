/*
 * Saves drawing parameters as a "params" XML element and reads them back, either inside a larger
 * document or as a style file of their own. The writer and reader must agree on element and
 * attribute names, since the reader passes over names it does not know. Reading overlays: whatever
 * the XML leaves out keeps the value the target already had. The file functions wrap the stream
 * functions and add whole-file replacement on saving and an all-or-nothing result on loading.
 */
#include "ParamsXml.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

#include "Error.h"
#include "Symbol.h"
#include "SymbolList.h"

namespace MapKit {

namespace {

void Int(QXmlStreamWriter& xml, const char* name, int v) { xml.writeAttribute(name, QString::number(v)); }
// 17 significant digits bring a double back exactly; 0.1 is written as 0.10000000000000001.
void Num(QXmlStreamWriter& xml, const char* name, double v) { xml.writeAttribute(name, QString::number(v, 'g', 17)); }
void Str(QXmlStreamWriter& xml, const char* name, const std::string& v) { xml.writeAttribute(name, QString::fromStdString(v)); }
void Bool(QXmlStreamWriter& xml, const char* name, bool v) { xml.writeAttribute(name, v ? "1" : "0"); }

// Reads one element's attributes into existing values. A missing attribute leaves its value alone,
// and a number or switch that does not parse throws before the value is touched. It refers to the
// attributes without owning them, so they must outlive it.
struct Attributes {
  const QXmlStreamAttributes& a;
  void Int(const char* name, int& v) const {
    if (!a.hasAttribute(name)) return;
    bool ok = false;
    int n = a.value(name).toInt(&ok);
    if (!ok) throw Error(BadFormat, std::string("Attribute ") + name + " is not a whole number.");
    v = n;
  }
  void Num(const char* name, double& v) const {
    if (!a.hasAttribute(name)) return;
    bool ok = false;
    double n = a.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(n)) throw Error(BadFormat, std::string("Attribute ") + name + " is not a number.");
    v = n;
  }
  void Str(const char* name, std::string& v) const {
    if (a.hasAttribute(name)) v = a.value(name).toString().toStdString();
  }
  void Bool(const char* name, bool& v) const {
    if (!a.hasAttribute(name)) return;
    auto t = a.value(name);
    // Files written here hold 1 or 0; the words are accepted too, in lower case only.
    if (t == QLatin1String("1") || t == QLatin1String("true")) v = true;
    else if (t == QLatin1String("0") || t == QLatin1String("false")) v = false;
    else throw Error(BadFormat, std::string("Attribute ") + name + " is not 0 or 1.");
  }
};

}  // namespace

// The caller must have an element open or the document started. Attributes have to be written
// before any child element, as the stream writer closes the start tag at the first child.
void WriteParams(QXmlStreamWriter& xml, const DrawParams& p) {
  xml.writeStartElement("params");
  Int(xml, "transparency", p.Transparency);
  Num(xml, "minzoom", p.MinZoom);
  Num(xml, "maxzoom", p.MaxZoom);
  xml.writeStartElement("marker");
  Int(xml, "style", p.Marker.Style);
  Int(xml, "size", p.Marker.Size);
  Int(xml, "color", p.Marker.Color);
  Int(xml, "outlinecolor", p.Marker.OutlineColor);
  Int(xml, "outlinewidth", p.Marker.OutlineWidth);
  Int(xml, "pattern", p.Marker.Pattern);
  // Only the symbol's name is saved, and nothing at all when there is none; ReadParams loads the
  // symbol again from that name.
  if (p.Marker.Symbol) Str(xml, "symbol", p.Marker.Symbol->Name());
  Num(xml, "symbolrotate", p.Marker.SymbolRotate);
  xml.writeEndElement();
  xml.writeStartElement("line");
  Int(xml, "style", p.Line.Style);
  Int(xml, "width", p.Line.Width);
  Int(xml, "color", p.Line.Color);
  Int(xml, "outlinecolor", p.Line.OutlineColor);
  Int(xml, "outlinewidth", p.Line.OutlineWidth);
  xml.writeEndElement();
  xml.writeStartElement("area");
  Int(xml, "color", p.Area.Color);
  Int(xml, "pattern", p.Area.Pattern);
  Int(xml, "outlinecolor", p.Area.OutlineColor);
  Int(xml, "outlinestyle", p.Area.OutlineStyle);
  Int(xml, "outlinewidth", p.Area.OutlineWidth);
  xml.writeEndElement();
  xml.writeStartElement("labels");
  Str(xml, "value", p.Labels.Value);
  Str(xml, "field", p.Labels.Field);
  Int(xml, "color", p.Labels.Color);
  Int(xml, "fontcolor", p.Labels.FontColor);
  Int(xml, "pattern", p.Labels.Pattern);
  Int(xml, "outlinecolor", p.Labels.OutlineColor);
  Int(xml, "outlinewidth", p.Labels.OutlineWidth);
  Int(xml, "position", p.Labels.Position);
  Int(xml, "alignment", p.Labels.Alignment);
  Int(xml, "width", p.Labels.Width);
  Int(xml, "height", p.Labels.Height);
  Bool(xml, "visible", p.Labels.Visible);
  // Nested in "labels" on purpose: ReadParams takes a "font" only while it is inside that element.
  xml.writeStartElement("font");
  Str(xml, "name", p.Labels.Font.Name);
  Int(xml, "size", p.Labels.Font.Size);
  Bool(xml, "bold", p.Labels.Font.Bold);
  Bool(xml, "italic", p.Labels.Font.Italic);
  Bool(xml, "underline", p.Labels.Font.Underline);
  xml.writeEndElement();
  xml.writeEndElement();
  if (!p.Pixel.TransparentZones.empty()) {
    xml.writeStartElement("pixel");
    for (const auto& z : p.Pixel.TransparentZones) xml.writeTextElement("zone", QString::fromStdString(z));
    xml.writeEndElement();
  }
  xml.writeEndElement();
}

// The reader must stand on the start of "params", whose attributes are read before moving on. On
// return without error it stands on the matching end, so the caller can go on with what follows.
// When it throws, p may already hold part of the new values, so callers that need the old ones
// must read into a copy.
void ReadParams(QXmlStreamReader& xml, DrawParams& p, const std::string& baseDir) {
  Attributes top{xml.attributes()};
  top.Int("transparency", p.Transparency);
  top.Num("minzoom", p.MinZoom);
  top.Num("maxzoom", p.MaxZoom);
  bool inLabels = false, inPixel = false;
  // Counts open elements, "params" being the first: a "marker" inside raises it to 2, its end
  // brings it back to 1, and the end of "params" to 0, which stops the loop. Unknown elements are
  // counted as well, so they do not upset the balance.
  int depth = 1;
  while (depth > 0 && !xml.atEnd()) {
    auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
      --depth;
      if (xml.name() == QLatin1String("labels")) inLabels = false;
      if (xml.name() == QLatin1String("pixel")) inPixel = false;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    ++depth;
    Attributes a{xml.attributes()};
    auto name = xml.name();
    if (name == QLatin1String("marker")) {
      a.Int("style", p.Marker.Style);
      a.Int("size", p.Marker.Size);
      a.Int("color", p.Marker.Color);
      a.Int("outlinecolor", p.Marker.OutlineColor);
      a.Int("outlinewidth", p.Marker.OutlineWidth);
      a.Int("pattern", p.Marker.Pattern);
      a.Num("symbolrotate", p.Marker.SymbolRotate);
      std::string symbol;
      a.Str("symbol", symbol);
      // An absent or empty name keeps the symbol already in p.
      if (!symbol.empty()) p.Marker.Symbol = SymbolList::Shared().Prepare(SymbolList::Resolve(symbol, baseDir));
    } else if (name == QLatin1String("line")) {
      a.Int("style", p.Line.Style);
      a.Int("width", p.Line.Width);
      a.Int("color", p.Line.Color);
      a.Int("outlinecolor", p.Line.OutlineColor);
      a.Int("outlinewidth", p.Line.OutlineWidth);
    } else if (name == QLatin1String("area")) {
      a.Int("color", p.Area.Color);
      a.Int("pattern", p.Area.Pattern);
      a.Int("outlinecolor", p.Area.OutlineColor);
      a.Int("outlinestyle", p.Area.OutlineStyle);
      a.Int("outlinewidth", p.Area.OutlineWidth);
    } else if (name == QLatin1String("labels")) {
      inLabels = true;
      a.Str("value", p.Labels.Value);
      a.Str("field", p.Labels.Field);
      a.Int("color", p.Labels.Color);
      a.Int("fontcolor", p.Labels.FontColor);
      a.Int("pattern", p.Labels.Pattern);
      a.Int("outlinecolor", p.Labels.OutlineColor);
      a.Int("outlinewidth", p.Labels.OutlineWidth);
      a.Int("position", p.Labels.Position);
      a.Int("alignment", p.Labels.Alignment);
      a.Int("width", p.Labels.Width);
      a.Int("height", p.Labels.Height);
      a.Bool("visible", p.Labels.Visible);
    } else if (name == QLatin1String("font") && inLabels) {
      a.Str("name", p.Labels.Font.Name);
      a.Int("size", p.Labels.Font.Size);
      a.Bool("bold", p.Labels.Font.Bold);
      a.Bool("italic", p.Labels.Font.Italic);
      a.Bool("underline", p.Labels.Font.Underline);
    } else if (name == QLatin1String("pixel")) {
      inPixel = true;
      // Zones in the file replace the old ones instead of adding to them; without a "pixel"
      // element the old ones stay.
      p.Pixel.TransparentZones.clear();
    } else if (name == QLatin1String("zone") && inPixel) {
      // Inside "params" and "pixel" a zone stands at depth 3; the loop will not see its end, so
      // the count goes back to 2 by hand.
      p.Pixel.TransparentZones.push_back(xml.readElementText().toStdString());
      --depth;  // readElementText consumed the end element
    }
  }
  // A parse error also makes atEnd() true and ends the loop, so it has to be told apart from a
  // normal end here.
  if (xml.hasError()) throw Error(BadFormat, "Malformed style: " + xml.errorString().toStdString());
}

void WriteParamsFile(const std::string& path, const DrawParams& params) {
  // Writes go to a temporary file that takes the place of the old one only in commit(); until
  // then, and on failure, the old file is left as it was.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) throw Error(Refused, "Cannot write \"" + path + "\".");
  QXmlStreamWriter xml(&file);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement("style");
  xml.writeAttribute("version", "1");
  WriteParams(xml, params);
  xml.writeEndElement();
  xml.writeEndDocument();
  if (!file.commit()) throw Error(Refused, "Cannot write \"" + path + "\".");
}

void ReadParamsFile(const std::string& path, DrawParams& params) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw Error(NotFound, "Cannot read \"" + path + "\".");
  QXmlStreamReader xml(&file);
  // Reading goes into a copy, so a file that fails partway leaves the caller's parameters
  // unchanged.
  DrawParams read = params;
  bool found = false;
  try {
    while (!xml.atEnd()) {
      // The enclosing element's name and version are not looked at; the first "params" found at
      // any depth is used.
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("params")) {
        // The style file's own folder serves as the base directory for resolving symbol names.
        ReadParams(xml, read, QFileInfo(file).absolutePath().toStdString());
        found = true;
        break;
      }
    }
  } catch (const Error& e) {
    // Adds the file's path to the message; whatever kind of Error came up inside, it leaves as
    // BadFormat.
    throw Error(BadFormat, "Style file \"" + path + "\": " + e.what());
  }
  // Well-formed XML without a "params" element is refused as well.
  if (xml.hasError() || !found) throw Error(BadFormat, "Style file \"" + path + "\" is malformed.");
  params = read;
}

}  // namespace MapKit
