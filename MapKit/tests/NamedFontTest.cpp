// Fonts asked for by name: a face the system lacks gives its sans at the same size, never
// whatever face the matcher would pick.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QList>

#include "NamedFont.h"

namespace {

bool WritesLatin(const QString& family) {
  return QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin);
}

TEST(NamedFontTest, AMissingFaceFallsBackToTheSystemSansAtTheSameSize) {
  const QString general = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
  const struct {
    const char* face;
    double points;
    bool bold;
    bool expectBold;
  } cases[] = {
      {"No Such Face Nimbrel", 8.25, false, false},
      {"No Such Face Nimbrel", 24, true, true},
      {"Impact", 26.25, false, true},  // a heavy display face: its stand-in is bold
      {"Arial Black", 12, false, true},
  };
  for (const auto& c : cases) {
    if (MapKit::HasFontFace(c.face)) continue;  // this system has it after all
    SCOPED_TRACE(c.face);
    const QFont font = MapKit::NamedFont(c.face, c.points, c.bold);
    const QFontInfo resolved(font);
    EXPECT_EQ(resolved.family(), general);
    EXPECT_TRUE(WritesLatin(resolved.family())) << resolved.family().toStdString();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
    EXPECT_EQ(resolved.bold(), c.expectBold);
  }
}

TEST(NamedFontTest, AMissingMonospaceFaceStaysFixedPitch) {
  if (MapKit::HasFontFace("No Such Mono Nimbrel")) GTEST_SKIP();
  const QFont font = MapKit::NamedFont("No Such Mono Nimbrel", 9, false, QFont::Monospace);
  EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 9);
}

TEST(NamedFontTest, AnInstalledFaceIsKept) {
  const QString installed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
  ASSERT_TRUE(MapKit::HasFontFace(installed));
  const QFont font = MapKit::NamedFont(installed, 10, true);
  EXPECT_EQ(QFontInfo(font).family(), installed);
  EXPECT_TRUE(QFontInfo(font).bold());
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 10);
}

}  // namespace
