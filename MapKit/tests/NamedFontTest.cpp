// Fonts asked for by name: a face the system lacks gives its sans at the same size, never
// whatever face the matcher would pick.
//
// These tests run on the machine's fonts with one change that some machines have by
// themselves: the "monospace" alias names a face that the font engine takes for
// proportional (a mono face whose entry does not say it is monospaced), so that the system's
// fixed font is not fixed pitch. Whatever the machine has, a monospace request must still
// resolve as fixed pitch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QList>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "NamedFont.h"

namespace {

class MisleadingMonospaceFonts : public ::testing::Environment {
 public:
  void SetUp() override {
    const auto folder = std::filesystem::temp_directory_path() / ("nbr-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    config_ = folder / "fonts.conf";
    std::ofstream(config_) << R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <test qual="any" name="family"><string>monospace</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>DejaVu Sans</string></edit>
  </match>
</fontconfig>
)";
    ::setenv("FONTCONFIG_FILE", config_.c_str(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "MapKitFontTests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
    std::filesystem::remove_all(config_.parent_path());
  }

 private:
  std::filesystem::path config_;
  QApplication* app_ = nullptr;
};
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new MisleadingMonospaceFonts);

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
  // The machine's fixed font is not fixed pitch here (see the top of this file).
  ASSERT_FALSE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).fixedPitch());
  for (const auto hint : {QFont::Monospace, QFont::TypeWriter}) {
    for (const char* face : {"No Such Mono Nimbrel", "Courier New"}) {
      if (MapKit::HasFontFace(face)) continue;
      SCOPED_TRACE(face);
      const QFont font = MapKit::NamedFont(face, 9, false, hint);
      EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
      EXPECT_DOUBLE_EQ(font.pointSizeF(), 9);
    }
  }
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
