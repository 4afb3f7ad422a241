#include "QueueEntry.h"

#include <gtest/gtest.h>

namespace {

NBRMap::Map CatalogMap() {
  NBRMap::Map m;
  m.ID = "Plains";
  m.Title = "Plains";
  m.URL = "http://127.0.0.1:9/plains.png";
  m.Username = "user";
  m.Password = "secret";
  m.Headers = "X-Key: 1";
  m.DownloadInterval = 30;
  m.Size = 1234;
  m.LastUpdated = Platform::MakeDate(2026, 12, 15, 12, 6, 0);
  m.Legend = "http://127.0.0.1:9/legend.png";
  m.Filter = "FFFFFF:EEEEEE";
  m.Transparency = 40;
  m.Smoothing = 5;
  m.AnimationFrames = 3;
  m.Checked = true;
  m.Index = 7;
  *m.Georeference = {49, 33, -90, -105};
  return m;
}

// The fields a download sends and the schedule reads.
auto DownloadSettings(const NBRMap::Map& m) {
  return std::tuple(m.Title, m.DownloadInterval, m.Headers, m.ID, m.URL, m.Username, m.Password, m.Size);
}

TEST(QueueEntryTest, AnEntryIsItsOwnCopyOfTheDownloadSettingsScheduledFromTheGivenTime) {
  const NBRMap::Map catalog = CatalogMap();
  const Platform::Date base = Platform::MakeDate(2026, 12, 15, 13, 0, 0);
  const auto entry = NBRDownload::MakeQueueEntry(catalog, base);
  EXPECT_EQ(DownloadSettings(*entry), DownloadSettings(catalog));
  EXPECT_EQ(entry->LastUpdated, base);
  // Nothing of the map's picture: the queue only downloads.
  const NBRMap::Map blank;
  EXPECT_EQ(entry->Legend, blank.Legend);
  EXPECT_EQ(entry->Filter, blank.Filter);
  EXPECT_EQ(entry->Transparency, blank.Transparency);
  EXPECT_EQ(entry->AnimationFrames, blank.AnimationFrames);
  EXPECT_NE(entry->Georeference, catalog.Georeference);
}

TEST(QueueEntryTest, TakingNewSettingsKeepsTheSchedule) {
  const auto entry = NBRDownload::MakeQueueEntry(CatalogMap(), 46000.5);
  NBRMap::Map edited = CatalogMap();
  edited.Title = "Plains (edited)";
  edited.URL = "http://127.0.0.1:9/plains2.png";
  edited.Username = "other";
  edited.Password = "new";
  edited.Headers = "X-Key: 2";
  edited.DownloadInterval = 10;
  edited.Size = 99;
  NBRDownload::TakeDownloadSettings(*entry, edited);
  EXPECT_EQ(DownloadSettings(*entry), DownloadSettings(edited));
  EXPECT_EQ(entry->LastUpdated, 46000.5);
}

}  // namespace
