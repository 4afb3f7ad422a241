// The previews' base map style (app.config's catalog project) named relatively is the file in the
// program folder, whatever folder the editor is started from.
#include <QImage>

#include "DocumentForm.h"
#include "EditorFixture.h"
#include "MapManager.h"
#include "Viewer.h"

namespace NBRCatalogEditor::Testing {
namespace {

// Reads in binary so that the configuration can be written back with its other bytes unchanged.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(EditorTest, ThePreviewsBaseStyleNamedRelativelyIsTheProgramFoldersFromAnyWorkingFolder) {
  std::filesystem::copy(DemoFolder() / "data", folder / "data", std::filesystem::copy_options::recursive);
  std::string config = ReadAll(folder / "app.config");
  const std::string given = "<catalogproject>{app_path}/data/usa.ttkgp</catalogproject>";
  // Without this check a changed entry would make replace throw on a position that does not exist.
  ASSERT_NE(config.find(given), std::string::npos);
  config.replace(config.find(given), given.size(), "<catalogproject>data\\usa.ttkgp</catalogproject>");
  // The stream is a temporary, closed at the end of the statement, so the new text is on disk
  // before Start reads it.
  std::ofstream(folder / "app.config", std::ios::binary) << config;
  std::filesystem::create_directories(folder / "Cache");
  QImage(QString::fromStdString((DemoFolder() / "site" / "maps" / "plains.png").string()))
      .save(QString::fromStdString((folder / "Cache" / "DemoPlains_1.jpg").string()), "JPG");
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path working = MakeTempFolder();
  // The working folder is new and holds no data folder, so a name resolved from there would not
  // find the style.
  std::filesystem::current_path(working);
  Start(demoCatalog);
  global->g_MapManager->OpenMap("DemoPlains");
  DocumentForm* preview = Form().Preview("DemoPlains");
  // The working folder belongs to the whole process. It is put back before the first check that
  // can leave the test early, and before the folder is deleted.
  std::filesystem::current_path(before);
  std::error_code ec;
  // With an error code this does not throw, so a failed clean-up does not fail the test.
  std::filesystem::remove_all(working, ec);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->GIS().Get("States")) << "the base style's layers are not in the preview";
}

}  // namespace
}  // namespace NBRCatalogEditor::Testing
