/*
 * Loads storm cell feeds, in which stations hold cells and cells hold their own mesocyclone and
 * TVS detections. The cells of all stations go into one collection under a single run of keys, and
 * each cell carries its station's name. The tests follow the values down to the detections, then
 * check that one wrong record anywhere rejects the whole feed, sends no event and leaves the
 * earlier collection in place.
 */
#include <gtest/gtest.h>

#include "StormTrackingManager.h"
#include "TestSupport.h"

using namespace NBRSTManager;
using namespace NBRSTManagerTest;

namespace {

TEST(StormCellsTest, CellsNumberedAcrossStations) {
  StormTrackingManager manager;
  int updates = 0;
  manager.OnStormAttributesUpdate.Connect([&](std::shared_ptr<StormAttributeCollection>) { ++updates; });
  manager.LoadStormAttributes(DataFile("cells.xml"));
  EXPECT_EQ(updates, 1);
  const auto cells = manager.StormAttributeCollection();
  ASSERT_EQ(cells->Count(), 5);
  const char* ids[] = {"A4", "B2", "C7", "D1", "E3"};
  const char* stations[] = {"KTLX", "KTLX", "KVNX", "KVNX", "KVNX"};
  // The numbering does not start again at the second station: C7 is its first cell and has key
  // ID2.
  for (int i = 0; i < 5; ++i) {
    const auto cell = cells->Item("ID" + std::to_string(i));
    EXPECT_EQ(cell->ID, ids[i]);
    EXPECT_EQ(cell->Station, stations[i]);
    EXPECT_TRUE(cell->IsTargetable());
    EXPECT_FALSE(cell->HasBulletin());
  }
  EXPECT_DOUBLE_EQ(cells->Item("ID0")->LastUpdated, Platform::MakeDate(2024, 5, 20, 22, 18));
  // A cell without a time of its own keeps the zero date and does not borrow the feed's.
  EXPECT_EQ(cells->Item("ID2")->LastUpdated, 0.0);
}

TEST(StormCellsTest, CellValues) {
  StormTrackingManager manager;
  manager.LoadStormAttributes(DataFile("cells.xml"));
  const auto cells = manager.StormAttributeCollection();
  const auto a = cells->Item("ID0");
  EXPECT_EQ(a->Speed, 30);
  EXPECT_EQ(a->Direction, 225);
  EXPECT_DOUBLE_EQ(a->Latitude4, 35.75);
  EXPECT_DOUBLE_EQ(a->Longitude4, -97.00);
  EXPECT_EQ(a->DBZ, 63);
  EXPECT_EQ(a->POSH, 70);
  EXPECT_EQ(a->POH, 100);
  EXPECT_DOUBLE_EQ(a->HailSize, 2.25);
  EXPECT_EQ(a->VIL, 65);
  EXPECT_DOUBLE_EQ(a->CellTops, 45.5);
  EXPECT_DOUBLE_EQ(a->CellHeight, 12.1);

  const auto b = cells->Item("ID1");
  EXPECT_EQ(b->Speed, 12);  // halves to even
  EXPECT_EQ(b->Direction, 14);
  EXPECT_DOUBLE_EQ(b->Latitude1, 35.12);
  // Forecast positions that are not given stay 0, and the centring of a cell relies on this to
  // tell which forecasts exist.
  EXPECT_EQ(b->Latitude2, 0.0);
  EXPECT_EQ(b->Longitude4, 0.0);

  const auto c = cells->Item("ID2");
  // Speed and direction use -1 for no motion known, so that a speed of 0, as in ID3 below, can
  // mean a cell standing still.
  EXPECT_EQ(c->Speed, -1);
  EXPECT_EQ(c->Direction, -1);
  EXPECT_EQ(c->DBZ, 0);  // empty optional value keeps the default
  EXPECT_EQ(cells->Item("ID3")->Speed, 0);
}

TEST(StormCellsTest, Detections) {
  StormTrackingManager manager;
  manager.LoadStormAttributes(DataFile("cells.xml"));
  const auto a = manager.StormAttributeCollection()->Item("ID0");
  // The meso without a radius is dropped; the second MesoCollection element is ignored.
  const auto mesos = a->MesoCollection();
  ASSERT_EQ(mesos->Count(), 2);
  // Positions count from 1 here, while the cells' keys count from ID0.
  EXPECT_EQ(mesos->Item(1)->Feature, "MESO");
  EXPECT_DOUBLE_EQ(mesos->Item(1)->Shear, 35);
  EXPECT_DOUBLE_EQ(mesos->Item(1)->MesoTop, 12.4);
  EXPECT_EQ(mesos->Item(2)->Feature, "3D SHR");
  EXPECT_EQ(mesos->Item(2)->MesoBase, 0.0);
  // The TVS without a position is kept, all zero.
  const auto tvss = a->TVSCollection();
  ASSERT_EQ(tvss->Count(), 2);
  EXPECT_EQ(tvss->Item(1)->Feature, "TVS");
  EXPECT_EQ(tvss->Item(1)->MaxShear, 45);
  EXPECT_DOUBLE_EQ(tvss->Item(1)->MaxDVHeight, 1.8);
  EXPECT_EQ(tvss->Item(2)->Feature, "");
  EXPECT_EQ(tvss->Item(2)->Latitude, 0.0);
  // A cell without detections gives an empty collection and not null, so callers may ask for its
  // count directly.
  EXPECT_EQ(manager.StormAttributeCollection()->Item("ID3")->TVSCollection()->Count(), 0);
}

TEST(StormCellsTest, Failures) {
  // Error 94 marks a required value that is absent, 13 one that cannot be read and 6 one out of
  // range. A forecast latitude requires its longitude, so "lat2" alone fails. The TVS case gives a
  // position and the other values but no maxshear, and that fails the load, unlike a TVS without a
  // position, which is kept. A vil of 40000 is past the 16-bit limit of 32767.
  struct Case {
    const char* name;
    std::string station;
    int error;
  } cases[] = {
      {"forecast latitude without longitude", R"(<s id="K"><c id="1" posh="0" poh="0" lat2="35"/></s>)", 94},
      {"no posh", R"(<s id="K"><c id="1" poh="0"/></s>)", 94},
      {"station without id", R"(<s><c id="1" posh="0" poh="0"/></s>)", 94},
      {"tvs without maxshear",
       R"(<s id="K"><c id="1" posh="0" poh="0"><TVSCollection><t feature="TVS" latitude="1" longitude="1" depth="1" base="1" top="1" maxshearheight="1" avgdv="1" lldv="1" maxdv="1" maxdvheight="1"/></TVSCollection></c></s>)",
       94},
      {"letters for a number", R"(<s id="K"><c id="1" posh="0" poh="0" lat="N35"/></s>)", 13},
      {"whole number out of range", R"(<s id="K"><c id="1" posh="0" poh="0" vil="40000"/></s>)", 6},
      {"comment among cells", R"(<s id="K"><!-- x --></s>)", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StormTrackingManager manager;
    const auto before = manager.StormAttributeCollection();
    int updates = 0;
    manager.OnStormAttributesUpdate.Connect([&](std::shared_ptr<StormAttributeCollection>) { ++updates; });
    const auto e = ErrorOf([&] {
      // The station in front has one cell with just the id, posh and poh, so the wrong station is
      // reached after a cell has been read.
      manager.LoadStormAttributes(WriteFeed("bad.xml", R"(<r lastupdated="1/1/2024"><s id="K"><c id="0" posh="0" poh="0"/></s>)" +
                                                          c.station + "</r>"));
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Number(), c.error) << e->Description();
    // The source is "LoadSA", shorter than the method's name, so code that compares sources must
    // use this form.
    EXPECT_EQ(e->Source(), "NBRSTManager:LoadSA");
    EXPECT_TRUE(StartsWith(e->Description(), "Error while loading Storm Attributes: "));
    EXPECT_EQ(manager.StormAttributeCollection(), before);
    EXPECT_EQ(updates, 0);
  }
}

}  // namespace
