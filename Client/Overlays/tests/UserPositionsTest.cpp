// Other users' positions in a map window: home and mobile symbols over their halos, the
// shortened call sign, the webcam mark, the age marks, the fields, the map's extent, the
// selection, and a picture that is looked at.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "Components/StormTracking/Position.h"
#include "MapKit/Shape.h"
#include "MapKit/Symbol.h"
#include "MapKit/VectorLayer.h"
#include "MapKit/Viewer.h"
#include "MapWindowHarness.h"
#include "Math.h"
#include "Overlays/UserPositions.h"
#include "StormTrackingManager.h"
#include "Util.h"

namespace NBRClient::Testing {
namespace {

using namespace NBRSTManager;
using Overlays::PositionAge;

// Dates here count in days, so a minute is 1/1440 of one; a report 30 minutes old is dated 30 *
// kMinute, about 0.0208 days, before now.
constexpr double kMinute = 1.0 / 1440;

// Window() prepares a map whose view is centred on (-95, 35), User() and Users() build what the
// position handler receives, and Describe() turns the shapes it drew into strings that a test can
// compare whole.
class UserPositionsTest : public ::testing::Test {
 protected:
  DocumentForm& Window() {
    DocumentForm& w = h.Open("DemoPlains", {500, 425});
    w.GIS->SetVisibleExtent(MapKit::Extent::Of(-100, 30, -90, 40));
    // The timer is stopped and the pending flag cleared together, so that no repaint asked for
    // while the window was opened and moved is left over when the test calls a handler itself.
    w.RepaintTimer->stop();
    w.mRepaintPending = false;
    w.GIS->Get("_PosTrack")->SetActive(true);
    return w;
  }
  // Ages are measured in UTC, so the harness clock's local time is converted before any report
  // date is derived from it.
  Platform::Date UtcNow() { return Util::ToUTC(h.Clock().LocalNow()); }

  // A user half an hour old (no age mark) in the middle of the view.
  std::shared_ptr<Position> User(const std::string& index, const std::string& label, std::int16_t direction,
                                 double lon = -95, double lat = 35, double minutesOld = 30) {
    auto p = std::make_shared<Position>();
    p->Index = index;
    p->Label = label;
    p->Direction = direction;
    p->Longitude = lon;
    p->Latitude = lat;
    // A negative age puts the report in the future: minutesOld = -5 gives a date five minutes
    // after now.
    p->ReportDate = UtcNow() - minutesOld * kMinute;
    return p;
  }
  static std::shared_ptr<PositionCollection> Users(const std::vector<std::shared_ptr<Position>>& records) {
    auto c = std::make_shared<PositionCollection>();
    for (const auto& r : records) c->Add(r, r->Index);
    return c;
  }
  // "<symbol or style> <size> c<colour> r<degrees> p<pattern>", then the label if any.
  static std::vector<std::string> Describe(DocumentForm& w) {
    // The strings keep the order of the layer's shapes, and the tests rely on it: halo, symbol,
    // webcam mark if there is one, age mark if there is one.
    std::vector<std::string> items;
    for (const auto& shape : w.GIS->GetVector("_PosTrack")->Shapes()) {
      const auto& params = shape->EffectiveParams();
      const auto& m = params.Marker;
      std::ostringstream out;
      // A marker with a symbol is described by the symbol's name and one without by its style
      // number. The rotation is held in radians and printed in whole degrees, so pi / 2 reads r90.
      out << (m.Symbol ? m.Symbol->Name() : "style" + std::to_string(m.Style)) << " " << m.Size << " c" << m.Color
          << " r" << std::lround(m.SymbolRotate * 180 / Math::kPi) << " p" << m.Pattern;
      // The outline is printed just for style 4 without a symbol, which keeps the other expected
      // strings short.
      if (m.Style == 4 && !m.Symbol) out << " o" << m.OutlineColor << "/" << m.OutlineWidth;
      const auto& l = params.Labels;
      const std::string text = shape->LabelText();
      if (!text.empty())
        out << " '" << text << "' c" << l.Color << " " << l.Font.Name << ";" << l.Font.Size << ";" << l.Font.Bold;
      // Alignment and position are added where the text is exactly "w", the webcam mark's label; a
      // user label of "w" would get them too.
      if (text == "w") out << " a" << l.Alignment << " p" << l.Position;
      items.push_back(out.str());
    }
    return items;
  }

  // Googletest builds a new fixture for each test, so windows and console text do not carry over
  // from one test to the next.
  MapWindowHarness h;
};

// Direction -1 selects the home symbol. Zero is a real heading, so it gives the mobile symbol
// unrotated, and 90 turns both the halo and the symbol.
TEST_F(UserPositionsTest, HomeAndMobileSymbols) {
  DocumentForm& w = Window();
  struct Case {
    std::int16_t direction;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {-1, {"home -19 c16777215 r0 p1", "home -16 c12152081 r0 p1 'KF5WXA' c12152081 Tahoma;8;1"}},
      {0, {"mobile -25 c16777215 r0 p1", "mobile -20 c12152081 r0 p1 'KF5WXA' c12152081 Tahoma;8;1"}},
      {90, {"mobile -25 c16777215 r90 p1", "mobile -20 c12152081 r90 p1 'KF5WXA' c12152081 Tahoma;8;1"}},
  };
  for (const auto& c : cases) {
    // The window is reused for each case, so an update has to replace the shapes of the one
    // before; a leftover shape would make the described list longer than expected.
    w.STM_OnPositionUpdate(Users({User("ID1", "KF5WXA", c.direction)}));
    EXPECT_EQ(Describe(w), c.expected) << c.direction;
  }
  EXPECT_NE(h.ConsoleText().find("Plotting Position Tracking on \"Plains\"..."), std::string::npos);
}

// The limit is 17 characters, counted before the dots are added: 18 letters become the first 17
// plus "...". Each "|" is shown as "/" and counts as one character.
TEST_F(UserPositionsTest, LabelsAreCutByCharacters) {
  struct Case {
    const char* label;
    const char* shown;
  };
  // The literals that begin with \xC3\x9C are split because a hex escape takes in each hex digit
  // that follows it, and the B and C after it would be read as part of the number.
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"},
      {"ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQ..."},
      {"KF5|WXA", "KF5/WXA"},
      {"ABCDEFGHIJKLMNOP|R|", "ABCDEFGHIJKLMNOP/..."},
      {"\xC3\x9C" "BCDEFGHIJKLMNOPQ", "\xC3\x9C" "BCDEFGHIJKLMNOPQ"},               // 17 characters, 18 bytes
      {"ABCDEFGHIJKLMNOP\xC3\x9C\xC3\x9C", "ABCDEFGHIJKLMNOP\xC3\x9C..."},  // never half a character
      {"<b>bold</b>", "<b>bold</b>"},                                        // plain text, kept as sent
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Overlays::PositionLabel(c.label), c.shown) << c.label;
}

// Each case checks the age rule by itself and then what is drawn for it. Under 15 minutes is
// fresh, 15 to 60 has no mark and 61 is stale; a report from the future counts as fresh.
TEST_F(UserPositionsTest, AgeMarks) {
  const Platform::Date now = UtcNow();
  struct Case {
    double minutesOld;
    PositionAge age;
    const char* mark;  // the last shape drawn
  };
  const Case cases[] = {
      {14, PositionAge::Fresh, "style2 -6 c65280 r0 p1"},
      {15, PositionAge::Plain, nullptr},
      {60, PositionAge::Plain, nullptr},
      {61, PositionAge::Stale, "style4 -8 c225 r0 p1 o16777215/-1"},
      {-5, PositionAge::Fresh, "style2 -6 c65280 r0 p1"},  // from the future
  };
  DocumentForm& w = Window();
  for (const auto& c : cases) {
    EXPECT_EQ(Overlays::PositionAgeOf(now - c.minutesOld * kMinute, now), c.age) << c.minutesOld;
    w.STM_OnPositionUpdate(Users({User("ID1", "KF5WXA", -1, -95, 35, c.minutesOld)}));
    const auto drawn = Describe(w);
    // The halo and the symbol make two shapes, and an age mark adds a third at the end.
    ASSERT_EQ(drawn.size(), c.mark ? 3u : 2u) << c.minutesOld;
    // The guard matters: comparing a std::string with a null character pointer is undefined.
    if (c.mark) {
      EXPECT_EQ(drawn.back(), c.mark) << c.minutesOld;
    }
  }
  // Minutes are counted by their boundaries: 14 minutes 59 seconds that cross 15 are 15.
  EXPECT_EQ(Overlays::PositionAgeOf(Platform::FromUnixSeconds(59), Platform::FromUnixSeconds(60 * 15)), PositionAge::Plain);
}

// At five minutes old the user is also fresh, so all four kinds of shape are drawn at once and
// each must name the same user in its fields.
TEST_F(UserPositionsTest, WebcamMarkAndFieldsOnEveryShape) {
  DocumentForm& w = Window();
  auto user = User("ID7", "W5DEMO", 45, -95, 35, 5);
  user->WebcamURL = "http://example.invalid/cam.jpg";
  w.STM_OnPositionUpdate(Users({user}));
  const auto drawn = Describe(w);
  // A fatal check, since the lines below index the third and fourth entries.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[2], "style0 -8 c8421504 r0 p2 'w' c12152081 Arial;8;0 a2 p128");
  EXPECT_EQ(drawn[3], "style2 -6 c65280 r0 p1");
  for (const auto& shape : w.GIS->GetVector("_PosTrack")->Shapes()) {
    EXPECT_EQ(shape->GetField("Index"), "ID7");
    EXPECT_EQ(shape->GetField("Type"), "Position");
    EXPECT_EQ(shape->GetField("Name"), "W5DEMO's Position");
  }
}

TEST_F(UserPositionsTest, TheMapsWholeExtentDecides) {
  DocumentForm& w = Window();
  // Inside the map's extent but out of view, and far outside the map.
  w.STM_OnPositionUpdate(Users({User("ID1", "AWAY", 10, -103, 47), User("ID2", "ABROAD", 10, 10, 50)}));
  // One user draws several shapes with the same Index, and the set reduces them to one entry per
  // user.
  std::set<std::string> drawn;
  for (const auto& shape : w.GIS->GetVector("_PosTrack")->Shapes()) drawn.insert(shape->GetField("Index"));
  EXPECT_EQ(drawn, std::set<std::string>{"ID1"});
}

TEST_F(UserPositionsTest, SelectionInTheActiveWindowOnly) {
  DocumentForm& a = Window();
  DocumentForm& b = Window();
  b.ActivateForm();
  std::vector<std::pair<std::int32_t, std::int32_t>> cards;
  // Both windows get the callback, so a card placed by the inactive one would show up as a second
  // entry.
  for (DocumentForm* w : {&a, &b})
    w->host().ShowPositionCard = [&](const std::shared_ptr<Position>&, std::int32_t left, std::int32_t top) {
      cards.emplace_back(left, top);
    };
  // Remembering the console's length lets the test compare just the text added by the selection.
  std::size_t start = h.ConsoleText().size();
  h.STM().OnPositionSelected.Raise(User("ID1", "KF5|WXA and a long name", 10));
  ASSERT_EQ(cards.size(), 1u);
  const QPoint pixel = b.GIS->MapToScreen({-95, 35});
  EXPECT_EQ(cards[0].first, static_cast<std::int32_t>(std::lround(15 * pixel.x() + b.GetWindowScreenOrigin().X - 225)));
  // The console shows the label as it was sent: the "|" stays and nothing is cut, unlike the label
  // drawn on the map.
  EXPECT_EQ(h.ConsoleText().substr(start), "\r\n Selected \"KF5|WXA and a long name\" Position.\r\n ");
  start = h.ConsoleText().size();
  h.STM().OnPositionSelected.Raise(User("ID2", "AWAY", 10, -103, 47));  // out of view
  EXPECT_EQ(cards.size(), 1u);
  EXPECT_EQ(h.ConsoleText().substr(start), "");
}

// The four users cover a home position without a mark, a stale mobile one, a fresh one with a
// webcam and a plain mobile one.
TEST_F(UserPositionsTest, Picture) {
  DocumentForm& w = Window();
  auto cam = User("ID3", "KE5CHS|Hopkins County chase", 60, -96.5, 33.5, 3);
  cam->WebcamURL = "http://example.invalid/cam.jpg";
  w.STM_OnPositionUpdate(Users({User("ID1", "KF5WXA", -1, -95, 35, 20), User("ID2", "W5DEMO", 135, -93, 36.5, 90), cam,
                                User("ID4", "N0CALL", 270, -97.5, 37.5, 30)}));
  // The picture covers the window and not just the viewer, which is why the viewer's own position
  // is added to the map pixel below.
  const QImage shot = MapWindowHarness::Save(w, "UserPositions");
  // The blue symbol sits on the white halo at a home position.
  const QPoint at = w.GIS->MapToScreen({-95, 35}) + w.GIS->pos();
  int blue = 0;
  // The square around the position holds 9 x 9 = 81 pixels, and more than five of them must be
  // blue.
  for (int dx = -4; dx <= 4; ++dx)
    for (int dy = -4; dy <= 4; ++dy) {
      const QColor c = shot.pixelColor(at + QPoint(dx, dy));
      // The comparison adds 1 or 0. The bounds surround the symbol's colour, 12152081 = 185 *
      // 65536 + 109 * 256 + 17, that is blue 185, green 109, red 17.
      blue += c.blue() > 150 && c.red() < 60 && c.green() > 80 && c.green() < 140;
    }
  EXPECT_GT(blue, 5);
}

}  // namespace
}  // namespace NBRClient::Testing
