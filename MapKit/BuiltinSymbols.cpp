// Our drawings of the system's symbol files, by stem. Each draws on the unit square centred
// on the origin, north up (y grows southwards); rotation is applied by the caller.
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>

#include "SymbolList.h"
#include "VectorSymbol.h"

namespace MapKit {

namespace {

using Drawing = VectorSymbol::Drawing;

// A pen whose width is given in pixels on the scaled painter.
QPen Px(const QColor& c, double px, double size) {
  // The caller's painter is scaled so that the unit square covers `size` pixels, hence the
  // division: 1.6 px at size 32 is 0.05 of the square and comes out as 1.6 px again. A size below
  // 1 counts as 1, so that size 0 does not divide by zero.
  QPen pen(c, px / std::max(size, 1.0));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// QColor::darker(250) divides the brightness by 2.5: an outline for a fill of value 250 gets value
// 100. Black stays black, so its outline does not show.
QColor Darker(const QColor& c) { return c.darker(250); }

// Leaves the painter without a pen, and nothing here saves or restores it: code that strokes after
// a Dot must set its pen again.
void Dot(QPainter& p, double x, double y, double r, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(x, y), r, r);
}

// Three full diameters, 60 degrees apart, make the six arms. Only the pen is changed; the brush
// stays as the caller left it.
void Star(QPainter& p, double x, double y, double r, const QColor& c, double size) {
  p.setPen(Px(c, 1.5, size));
  for (int i = 0; i < 3; ++i) {
    double a = i * M_PI / 3;
    p.drawLine(QPointF(x - r * std::cos(a), y - r * std::sin(a)), QPointF(x + r * std::cos(a), y + r * std::sin(a)));
  }
}

// The three ellipses reach from 0.5 w left of cx to 0.52 w right of it, and from 0.34 w above cy
// to 0.25 w below. A cloud of 0.95 centred on x = 0 thus spans -0.475 to 0.494 and just fits the
// square.
void Cloud(QPainter& p, double cx, double cy, double w, const QColor& fill) {
  QPainterPath path;
  path.addEllipse(QPointF(cx - w * 0.25, cy + w * 0.05), w * 0.25, w * 0.2);
  path.addEllipse(QPointF(cx + w * 0.05, cy - w * 0.08), w * 0.3, w * 0.26);
  path.addEllipse(QPointF(cx + w * 0.3, cy + w * 0.07), w * 0.22, w * 0.18);
  // Must be set before simplified(), which goes by the fill rule: under the default odd-even rule
  // the overlaps of the ellipses would become holes. Simplifying merges them into one outline, so
  // that no inner arcs are stroked.
  path.setFillRule(Qt::WindingFill);
  // This width is a share of the unit square, not pixels as from Px: the outline grows with the
  // symbol.
  p.setPen(QPen(fill.darker(140), 0.02));
  p.setBrush(fill);
  p.drawPath(path.simplified());
}

// Rays run from 1.3 r to 1.7 r, clear of the disc, so the whole sun needs 1.7 r plus half the pen
// around its centre: 0.445 for r = 0.25.
void Sun(QPainter& p, double cx, double cy, double r) {
  QColor yellow(255, 200, 0);
  p.setPen(QPen(yellow, 0.04, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 8; ++i) {
    double a = i * M_PI / 4;
    p.drawLine(QPointF(cx + 1.3 * r * std::cos(a), cy + 1.3 * r * std::sin(a)),
               QPointF(cx + 1.7 * r * std::cos(a), cy + 1.7 * r * std::sin(a)));
  }
  Dot(p, cx, cy, r, yellow);
}

// The crescent is the disc less a smaller disc shifted up and to the right, which leaves the lit
// edge at the lower left.
void Moon(QPainter& p, double cx, double cy, double r) {
  QPainterPath disc, bite;
  disc.addEllipse(QPointF(cx, cy), r, r);
  bite.addEllipse(QPointF(cx + r * 0.55, cy - r * 0.3), r * 0.85, r * 0.85);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 225, 150));
  p.drawPath(disc.subtracted(bite));
}

// (x, y) is the upper left corner of the bolt's top edge, not its centre, and the tip lies 0.38 s
// below. Weather passes y = 0.02 and s = 1.2, which puts the tip at 0.476, still inside the
// square.
void Bolt(QPainter& p, double x, double y, double s) {
  p.setPen(QPen(QColor(120, 90, 0), 0.015));
  p.setBrush(QColor(255, 220, 0));
  p.drawPolygon(QPolygonF({{x, y}, {x + 0.12 * s, y}, {x + 0.04 * s, y + 0.14 * s}, {x + 0.12 * s, y + 0.14 * s},
                           {x - 0.04 * s, y + 0.38 * s}, {x + 0.01 * s, y + 0.2 * s}, {x - 0.07 * s, y + 0.2 * s}}));
}

// Spreads n slanted strokes evenly over -0.25 to 0.25: three start from -0.25, 0 and 0.25. A
// single one goes to the middle, since i / (n - 1) would be 0 / 0. With n = 0 nothing is drawn.
void Drops(QPainter& p, int n, double y, const QColor& c) {
  for (int i = 0; i < n; ++i) {
    double x = -0.25 + 0.5 * (n == 1 ? 0.5 : static_cast<double>(i) / (n - 1));
    p.setPen(QPen(c, 0.05, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x + 0.04, y), QPointF(x - 0.02, y + 0.14));
  }
}

// Leaves its pen on the painter; the cross in Sky is drawn with it.
void Circle(QPainter& p, double r, const QColor& c, double size) {
  p.setPen(Px(c, 1.5, size));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(0, 0), r, r);
}

// Station circle filled by eighths of sky cover: 0, 2 (few), 4 (scattered), 6 (broken), 8.
Drawing Sky(int quarters, bool missing) {
  return [quarters, missing](QPainter& p, double s, const QColor& c) {
    const double r = 0.14;
    // The count is in quarter turns: 3 fills 270 degrees clockwise from north and leaves the
    // north-west quarter open, and 4 fills the whole disc.
    if (quarters > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      // From north, clockwise: Qt angles run counter-clockwise from east, in 1/16 degree.
      p.drawPie(QRectF(-r, -r, 2 * r, 2 * r), 90 * 16, -quarters * 90 * 16);
    }
    // Drawn after the pie so that the ring lies over its edge, and so that there is a pen again
    // for the cross. The cross ends at 0.7 r on both axes, about 0.99 r from the centre, and so
    // just meets the ring.
    Circle(p, r, c, s);
    if (missing) {
      p.drawLine(QPointF(-r * 0.7, -r * 0.7), QPointF(r * 0.7, r * 0.7));
      p.drawLine(QPointF(-r * 0.7, r * 0.7), QPointF(r * 0.7, -r * 0.7));
    }
  };
}

// A wind barb: the staff runs south from the station (the caller turns it towards the
// direction the wind comes from); flags, full and half barbs at its far end.
Drawing Barb(int knots) {
  return [knots](QPainter& p, double s, const QColor& c) {
    QPen pen = Px(c, 1.6, s);
    p.setPen(pen);
    // Calm has no direction, so a ring stands in place of staff and barbs.
    if (knots == 0) {
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(0, 0), 0.2, 0.2);
      return;
    }
    const double start = 0.15, end = 0.5, step = 0.07, len = 0.2;
    p.drawLine(QPointF(0, start), QPointF(0, end));
    // Splits the speed into flags of 50, barbs of 10 and a half barb for a remainder of 5 or more:
    // 65 gives one, one and a half. Speeds of 1 to 4 leave the staff bare.
    int pennants = knots / 50, full = (knots % 50) / 10;
    bool half = knots % 10 >= 5;
    // y is the place of the next mark. It starts at the far end and moves towards the station, so
    // the order of the blocks below puts flags outermost, then full barbs, then the half. For 15
    // the full barb stands at 0.5 and the half at 0.43.
    double y = end;
    p.setBrush(c);
    for (int i = 0; i < pennants; ++i, y -= step * 1.2)
      p.drawPolygon(QPolygonF({{0, y}, {len, y + 0.03}, {0, y - step}}));
    // Extra room between the last flag and the first barb: after one flag, y goes from 0.416 to
    // 0.395.
    if (pennants) y -= step * 0.3;
    for (int i = 0; i < full; ++i, y -= step) p.drawLine(QPointF(0, y), QPointF(len, y + 0.07));
    if (half) {
      if (pennants == 0 && full == 0) y -= step;  // a lone half barb stands off the end
      p.drawLine(QPointF(0, y), QPointF(len / 2, y + 0.035));
    }
  };
}

// `width` is half the span of the wings. The tail point at y = 0.2 lies ahead of the wing tips at
// 0.4, which gives the notch.
Drawing Arrow(double width) {
  return [width](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(Darker(c), 1, s));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{0, -0.5}, {width, 0.4}, {0, 0.2}, {-width, 0.4}}));
  };
}

Drawing Lines(int n) {
  return [n](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 1.6, s));
    for (int i = 0; i < n; ++i) {
      // Centres the rows on the origin, 0.22 apart: two lie at -0.11 and 0.11, three at -0.22, 0
      // and 0.22.
      double y = (i - (n - 1) / 2.0) * 0.22;
      p.drawLine(QPointF(-0.4, y), QPointF(0.4, y));
    }
  };
}

Drawing DotsOrStars(int n, bool stars) {
  return [n, stars](QPainter& p, double s, const QColor& c) {
    // Row n - 1 holds the places for n marks, so n may not exceed 4. The unused places of a row
    // are (0, 0) and are not reached, as the loop stops at n.
    static const QPointF spots[4][4] = {{{0, 0}}, {{-0.22, 0}, {0.22, 0}}, {{-0.22, 0.15}, {0.22, 0.15}, {0, -0.2}},
                                        {{-0.25, 0}, {0.25, 0}, {0, -0.25}, {0, 0.25}}};
    for (int i = 0; i < n; ++i) {
      QPointF at = spots[n - 1][i];
      if (stars) Star(p, at.x(), at.y(), 0.13, c, s);
      else Dot(p, at.x(), at.y(), 0.1, c);
    }
  };
}

// Keeps to the lower half of the square, y from 0 to 0.45, which leaves the upper half for the
// marks that Shower adds. It ends with no brush set.
void Funnel(QPainter& p, const QColor& c, double s) {
  p.setPen(Px(c, 1.6, s));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({{-0.3, 0}, {0.3, 0}, {0, 0.45}}));
}

Drawing Shower(int dots, bool hail) {
  return [dots, hail](QPainter& p, double s, const QColor& c) {
    Funnel(p, c, s);
    // Hail takes the place of the dots, so `dots` has no effect then. The brush must be set anew
    // because Funnel cleared it; the triangle's edge is still stroked with Funnel's pen.
    if (hail) {
      p.setBrush(c);
      p.drawPolygon(QPolygonF({{-0.12, -0.1}, {0.12, -0.1}, {0, -0.32}}));
      return;
    }
    // One dot sits in the middle and two at -0.13 and 0.13; a third would fall on the second.
    for (int i = 0; i < dots; ++i) Dot(p, dots == 1 ? 0 : (i ? 0.13 : -0.13), -0.2, 0.09, c);
  };
}

void ThunderMark(QPainter& p, const QColor& c, double s) {
  p.setPen(Px(c, 1.6, s));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(-0.3, -0.4), QPointF(-0.3, 0.45));
  p.drawPolyline(QPolygonF({{-0.3, -0.4}, {0.3, -0.4}, {0.05, 0.0}, {0.3, 0.0}}));
  p.drawLine(QPointF(0.3, 0.0), QPointF(0.18, 0.3));
}

Drawing Thunder(int dots) {
  return [dots](QPainter& p, double s, const QColor& c) {
    ThunderMark(p, c, s);
    // Dots lie at x = 0.05 and 0.23, one on each side of the mark's slanted stroke, which crosses
    // their height at x = 0.175.
    for (int i = 0; i < dots; ++i) Dot(p, 0.05 + 0.18 * i, -0.2, 0.07, c);
  };
}

// Ignores the colour the caller passes: the fill is fixed when the table is made and the outline
// is black. Any shape other than 0 and 1 is drawn as the upward triangle.
Drawing Report(QColor fill, int shape) {
  return [fill, shape](QPainter& p, double s, const QColor&) {
    p.setPen(Px(Qt::black, 1, s));
    p.setBrush(fill);
    switch (shape) {
      case 0: p.drawPolygon(QPolygonF({{-0.45, -0.4}, {0.45, -0.4}, {0, 0.45}})); break;           // tornado funnel
      case 1: p.drawRect(QRectF(-0.38, -0.38, 0.76, 0.76)); break;                              // wind
      default: p.drawPolygon(QPolygonF({{0, -0.45}, {0.45, 0.4}, {-0.45, 0.4}})); break;          // hail
    }
  };
}

enum class Cover { Clear, Few, Scattered, Broken };

// The sun or moon is drawn first so that the cloud covers part of it. As the cover grows, the
// light shrinks from 0.25 to 0.15 and moves to the upper left, while the cloud widens from 0.5 to
// 0.95. The caller's colour is not used.
Drawing Graphic(Cover sky, bool night) {
  return [sky, night](QPainter& p, double, const QColor&) {
    auto light = [&](double x, double y, double r) { night ? Moon(p, x, y, r) : Sun(p, x, y, r); };
    switch (sky) {
      case Cover::Clear: light(0, 0, 0.25); break;
      case Cover::Few: light(-0.08, -0.1, 0.22); Cloud(p, 0.1, 0.18, 0.5, QColor(245, 245, 245)); break;
      case Cover::Scattered: light(-0.15, -0.15, 0.2); Cloud(p, 0.05, 0.1, 0.75, QColor(235, 235, 235)); break;
      case Cover::Broken: light(-0.25, -0.25, 0.15); Cloud(p, 0, 0.05, 0.95, QColor(215, 215, 220)); break;
    }
  };
}

// The parameters are captured by value, as the drawing runs long after this call has returned. The
// bolt comes after the cloud because it starts inside it, at y = 0.02, while the cloud reaches
// down to about 0.09; the drops start below that, at 0.15. Counts of 0 and no bolt leave a plain
// cloud.
Drawing Weather(QColor cloud, bool bolt, int drops, int flakes) {
  return [=](QPainter& p, double size, const QColor&) {
    Cloud(p, 0, -0.15, 0.95, cloud);
    if (bolt) Bolt(p, -0.02, 0.02, 1.2);
    Drops(p, drops, 0.15, QColor(40, 110, 255));
    for (int i = 0; i < flakes; ++i) Star(p, -0.25 + 0.5 * (flakes == 1 ? 0.5 : double(i) / (flakes - 1)), 0.28, 0.08, QColor(80, 160, 255), size);
  };
}

// The keys are matched exactly by FindBuiltinSymbol, so a stem spelt differently here is simply
// not found. A later assignment to the same key replaces the earlier one.
std::map<std::string, Drawing> MakeTable() {
  std::map<std::string, Drawing> t;
  t["gps"] = Arrow(0.35);
  t["mobile"] = Arrow(0.28);
  t["home"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(Darker(c), 1, s));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{0, -0.45}, {0.42, -0.05}, {0.3, -0.05}, {0.3, 0.42}, {-0.3, 0.42}, {-0.3, -0.05}, {-0.42, -0.05}}));
  };
  t["metar_sky_clr"] = Sky(0, false);
  t["metar_sky_few"] = Sky(1, false);
  t["metar_sky_sct"] = Sky(2, false);
  t["metar_sky_bkn"] = Sky(3, false);
  t["metar_sky_ovc"] = Sky(4, false);
  t["metar_sky_nr"] = Sky(0, true);
  for (int k : {0, 1, 5, 10, 15, 20, 25, 30, 40, 50}) t["metar_barb_" + std::to_string(k)] = Barb(k == 1 ? 2 : k);
  // Has to stay after the loop, whose entry for 1 it replaces.
  t["metar_barb_1"] = [](QPainter& p, double s, const QColor& c) {  // staff alone
    p.setPen(Px(c, 1.6, s));
    p.drawLine(QPointF(0, 0.15), QPointF(0, 0.5));
  };
  t["metar_vector"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 2, s));
    // The shaft stops at -0.3, inside the head whose base is at -0.25, so that its round cap does
    // not blunt the tip at -0.5.
    p.drawLine(QPointF(0, 0.5), QPointF(0, -0.3));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({{0, -0.5}, {0.14, -0.25}, {-0.14, -0.25}}));
  };
  t["metar_pres_rising"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 1.6, s));
    // y grows southwards, so going from 0.3 to -0.3 climbs to the right.
    p.drawLine(QPointF(-0.4, 0.3), QPointF(0.4, -0.3));
  };
  t["metar_pres_falling"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 1.6, s));
    p.drawLine(QPointF(-0.4, -0.3), QPointF(0.4, 0.3));
  };
  t["metar_weather_smoke"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 1.6, s));
    QPainterPath wave(QPointF(-0.4, 0));
    wave.cubicTo(QPointF(-0.2, -0.3), QPointF(0, 0.3), QPointF(0.2, 0));
    wave.cubicTo(QPointF(0.3, -0.15), QPointF(0.35, -0.1), QPointF(0.4, 0));
    // drawPath would fill even this open curve with whatever brush was left on the painter.
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    p.drawLine(QPointF(-0.4, 0), QPointF(-0.4, -0.4));
  };
  t["metar_weather_haze"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 1.6, s));
    p.setBrush(Qt::NoBrush);
    // Centres at 0.18 either side with a half width of 0.18: the two ellipses touch at the origin,
    // like a figure eight lying down.
    p.drawEllipse(QPointF(-0.18, 0), 0.18, 0.12);
    p.drawEllipse(QPointF(0.18, 0), 0.18, 0.12);
  };
  t["metar_weather_fog_lgt"] = Lines(2);
  t["metar_weather_fog"] = Lines(3);
  t["metar_weather_lightning"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 1.6, s));
    p.drawPolyline(QPolygonF({{0.3, -0.4}, {-0.3, 0}, {0.3, 0.4}}));
  };
  t["metar_weather_precip_near"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 1.6, s));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in 1/16 degree, counter-clockwise from east: 100 to 260 degrees is the
    // western side, and -80 to 80 below is the eastern. Together they stand like brackets around
    // the dot, which comes last because it drops the pen.
    p.drawArc(QRectF(-0.45, -0.35, 0.4, 0.7), 100 * 16, 160 * 16);
    p.drawArc(QRectF(0.05, -0.35, 0.4, 0.7), -80 * 16, 160 * 16);
    Dot(p, 0, 0, 0.09, c);
  };
  t["metar_weather_thunder"] = Thunder(0);
  t["metar_weather_squall"] = [](QPainter& p, double s, const QColor& c) {
    p.setPen(Px(c, 1.6, s));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{-0.3, -0.3}, {0, 0.4}, {0.3, -0.3}}));
    p.drawLine(QPointF(-0.3, -0.3), QPointF(0.3, -0.3));
  };
  t["metar_weather_rain_lgt"] = DotsOrStars(2, false);
  t["metar_weather_rain_mod"] = DotsOrStars(3, false);
  t["metar_weather_rain_hvy"] = DotsOrStars(4, false);
  t["metar_weather_snow_lgt"] = DotsOrStars(2, true);
  t["metar_weather_snow_mod"] = DotsOrStars(3, true);
  t["metar_weather_snow_hvy"] = DotsOrStars(4, true);
  t["metar_weather_shower_rain"] = Shower(1, false);
  t["metar_weather_shower_rain_hvy"] = Shower(2, false);
  t["metar_weather_shower_hail"] = Shower(0, true);
  t["metar_weather_thunder_rain"] = Thunder(1);
  t["metar_weather_thunder_rain_hvy"] = Thunder(2);
  t["stormreports_tornado"] = Report(QColor(190, 0, 0), 0);
  t["stormreports_wind"] = Report(QColor(0, 0, 190), 1);
  t["stormreports_hail"] = Report(QColor(0, 190, 0), 2);
  t["metar_graphic_clr"] = Graphic(Cover::Clear, false);
  t["metar_graphic_clr_ngt"] = Graphic(Cover::Clear, true);
  t["metar_graphic_few"] = Graphic(Cover::Few, false);
  t["metar_graphic_few_ngt"] = Graphic(Cover::Few, true);
  t["metar_graphic_sct"] = Graphic(Cover::Scattered, false);
  t["metar_graphic_sct_ngt"] = Graphic(Cover::Scattered, true);
  t["metar_graphic_bkn"] = Graphic(Cover::Broken, false);
  t["metar_graphic_bkn_ngt"] = Graphic(Cover::Broken, true);
  t["metar_graphic_ovc"] = Weather(QColor(170, 170, 175), false, 0, 0);
  t["metar_graphic_fog"] = [](QPainter& p, double, const QColor&) {
    p.setPen(QPen(QColor(150, 150, 150), 0.07, Qt::SolidLine, Qt::RoundCap));
    for (double y : {-0.2, 0.0, 0.2}) p.drawLine(QPointF(-0.38, y), QPointF(0.38, y));
  };
  t["metar_graphic_thunder"] = Weather(QColor(150, 150, 160), true, 0, 0);
  t["metar_graphic_rain"] = Weather(QColor(170, 170, 180), false, 3, 0);
  t["metar_graphic_thunder_rain"] = Weather(QColor(140, 140, 150), true, 2, 0);
  t["metar_graphic_funnel"] = [](QPainter& p, double, const QColor&) {
    // The cloud reaches down to about -0.06 and the funnel starts at -0.2, so the two join without
    // a gap.
    Cloud(p, 0, -0.3, 0.95, QColor(120, 120, 125));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 95));
    p.drawPolygon(QPolygonF({{-0.2, -0.2}, {0.2, -0.2}, {0.03, 0.45}, {-0.03, 0.45}}));
  };
  t["metar_graphic_mixed"] = Weather(QColor(180, 180, 190), false, 2, 2);
  t["metar_graphic_snow"] = Weather(QColor(200, 200, 210), false, 0, 3);
  t["metar_graphic_thunder_heavy"] = Weather(QColor(100, 100, 110), true, 4, 0);
  return t;
}

}  // namespace

// Null for an unknown stem. The table is built on the first call, and the language makes other
// threads wait for that; afterwards it is only read. The same stem gives the same object again,
// which matters because marker parameters compare symbols by object.
std::shared_ptr<Symbol> FindBuiltinSymbol(const std::string& stem) {
  static const auto symbols = [] {
    std::map<std::string, std::shared_ptr<Symbol>> made;
    for (auto& [name, drawing] : MakeTable()) made[name] = std::make_shared<VectorSymbol>(name, drawing);
    return made;
  }();
  auto it = symbols.find(stem);
  return it == symbols.end() ? nullptr : it->second;
}

}  // namespace MapKit
