#pragma once
// Drawing parameters of a layer or of one shape. The enumeration values are the numbers that
// callers pass and that style files store. Sizes and widths below 0 are pixels; above 0 they
// are twips (15 to the pixel), so that a style keeps its look at every zoom.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapKit {

class Symbol;

enum ShapeType : int {
  XgisShapeTypeUnknown = 0,
  XgisShapeTypePoint = 2,
  XgisShapeTypeMultiPoint = 3,
  XgisShapeTypeArc = 4,
  XgisShapeTypePolygon = 5,
};

enum FieldType : int {
  XgisFieldTypeString = 0,
  XgisFieldTypeNumber = 1,
  XgisFieldTypeFloat = 2,
  XgisFieldTypeBoolean = 3,
  XgisFieldTypeDate = 4,
};

enum PenStyle : int {
  XpsSolid = 0,
  XpsDash = 1,
  XpsDot = 2,
  XpsDashDot = 3,
  XpsDashDotDot = 4,
  XpsClear = 5,
};

enum BrushStyle : int {
  XbsSolid = 1,
  XbsClear = 2,
  XbsHorizontal = 4,
  XbsVertical = 8,
  XbsFDiagonal = 16,
  XbsBDiagonal = 32,
  XbsCross = 64,
  XbsDiagCross = 128,
};

enum MarkerStyle : int {
  XgisMarkerStyleBox = 0,
  XgisMarkerStyleDiamond = 1,
  XgisMarkerStyleCircle = 2,
  XgisMarkerStyleCross = 3,
  XgisMarkerStyleDiagCross = 4,
  XgisMarkerStyleTriangleUp = 5,
  XgisMarkerStyleTriangleDown = 6,
  XgisMarkerStyleTriangleLeft = 7,
  XgisMarkerStyleTriangleRight = 8,
};

enum LabelPosition : int {
  XgisLabelPositionUpLeft = 1,
  XgisLabelPositionUpCenter = 2,
  XgisLabelPositionUpRight = 4,
  XgisLabelPositionMiddleLeft = 8,
  XgisLabelPositionMiddleCenter = 16,
  XgisLabelPositionMiddleRight = 32,
  XgisLabelPositionDownLeft = 64,
  XgisLabelPositionDownCenter = 128,
  XgisLabelPositionDownRight = 256,
};

enum LabelAlignment : int {
  XgisLabelAlignmentLeftJustify = 1,
  XgisLabelAlignmentCenter = 2,
  XgisLabelAlignmentRightJustify = 3,
  XgisLabelAlignmentFollow = 4,
};

struct FontParams {
  std::string Name = "Arial";
  int Size = 8;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  friend bool operator==(const FontParams&, const FontParams&) = default;
};

struct MarkerParams {
  int Style = XgisMarkerStyleBox;
  int Size = -7;
  int Color = 0x808080;
  int OutlineColor = 0;
  int OutlineWidth = -1;
  int Pattern = XbsSolid;
  // Drawn in place of Style when set; coloured with Color where the symbol takes colour.
  std::shared_ptr<MapKit::Symbol> Symbol;
  double SymbolRotate = 0;  // radians, clockwise from north
  friend bool operator==(const MarkerParams&, const MarkerParams&) = default;
};

struct LineParams {
  int Style = XpsSolid;
  int Width = -1;
  int Color = 0;
  // The casing: drawn beneath the line, OutlineWidth wider on each side.
  int OutlineColor = 0;
  int OutlineWidth = 0;
  friend bool operator==(const LineParams&, const LineParams&) = default;
};

struct AreaParams {
  int Color = 0xC0C0C0;
  int Pattern = XbsSolid;
  int OutlineColor = 0;
  int OutlineStyle = XpsSolid;
  int OutlineWidth = -1;
  friend bool operator==(const AreaParams&, const AreaParams&) = default;
};

struct LabelParams {
  std::string Value;  // the text; a carriage return starts a new line
  std::string Field;  // when set, the text is this field's value
  int Color = 0xFFFFFF;      // box (solid pattern) or shadow (clear pattern)
  int FontColor = 0;
  FontParams Font;
  int Pattern = XbsClear;
  int OutlineColor = 0;
  int OutlineWidth = 0;
  int Position = XgisLabelPositionUpRight;
  int Alignment = XgisLabelAlignmentLeftJustify;
  int Width = -10000;   // largest box, kept for style files
  int Height = -10000;
  bool Visible = true;
  friend bool operator==(const LabelParams&, const LabelParams&) = default;
};

struct PixelParams {
  // Colour ranges made transparent, each "$RRGGBB,$RRGGBB" (either order).
  std::vector<std::string> TransparentZones;
  friend bool operator==(const PixelParams&, const PixelParams&) = default;
};

struct DrawParams {
  MarkerParams Marker;
  LineParams Line;
  AreaParams Area;
  LabelParams Labels;
  PixelParams Pixel;
  int Transparency = 100;  // opacity in percent
  double MinZoom = 0;      // pixels per degree; 0 means no limit
  double MaxZoom = 0;

  // Copies every drawing parameter from another set.
  void Assign_(const DrawParams& other) { *this = other; }
  // Equal sets draw alike (a symbol compares by its object).
  friend bool operator==(const DrawParams&, const DrawParams&) = default;
};

// A 64-bit digest of every parameter of the set: equal sets have equal digests.
std::uint64_t DigestOf(const DrawParams& params);

// A size or width as drawn: negative values are pixels, positive ones twips.
double PixelsOf(int sizeOrWidth);

}  // namespace MapKit
