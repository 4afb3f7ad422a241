/*
 * Tests the editor as a whole, first inside the test process and then as a separate program. The
 * first test edits a catalog, saves it, closes the editor and starts a second one on the same
 * file, so that whatever the file does not hold shows up as a difference. The other two start the
 * built program with a home folder and judge it by its exit, its output and the files it leaves.
 * CatchesTerminate tells them when a started program is ready to be asked to end.
 */
#include <QProcess>
#include <QThread>

#include <csignal>
#include <fstream>
#include <sstream>

#include "EditorFixture.h"
#include "MapManager.h"

namespace NBRCatalogEditor::Testing {
namespace {

using Answer = EditorPrompt::Answer;

class ProgramTest : public EditorTest {};

TEST_F(ProgramTest, TheDemoCatalogIsEditedSavedAndReadBackWhole) {
  Start(demoCatalog);
  Form().resize(900, 600);
  Form().show();
  Tree().expandAll();
  Form().SetStatus("Ready.");
  QApplication::processEvents();
  EXPECT_TRUE(Form().grab().save(PicturePath("CatalogEditorDemo.png")));
  ASSERT_EQ(Form().CatalogFile(), demoCatalog);
  EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"Base maps", "Overlays", "My maps"}));
  // What the file gives every map, with the filter of the folder edited below and the
  // settings of the folder a map is moved into.
  ResolvedSettings expected = ResolvedSettingsOf(demoCatalog);
  // The expected settings are read from the file before the save overwrites it, then changed by
  // hand where the edits should show. The first element is the filter, here in its plain form
  // without XML escapes.
  std::get<0>(expected.at("DemoGreatLakes")) = "00\"00&00:101010";
  // The folder this map moves to gives no settings, so those of its old folder must no longer
  // reach it.
  expected.at("DemoSoutheast") = {"", 0, 0};

  // Edits of every kind: a title, a tick, folder values that XML must escape, a new folder,
  // a move.
  Node("Plains")->setText(0, "Plains & \"Kansas\"");
  Node("Southeast")->setCheckState(0, Qt::Checked);
  QTreeWidgetItem* overlays = Node("Overlays");
  // Values inside a folder tag are escaped already: &quot; and &amp; stand for the quote and
  // ampersand of the expected filter above.
  Form().UpdateFolder(Key(overlays), R"(Folder|filter="00&quot;00&amp;00:101010" transparency="60" smoothing="0")");
  // The new folder goes where the selection is, so "My maps" must be the only selected node; the
  // last check of its children relies on that.
  Tree().clearSelection();
  Node("My maps")->setSelected(true);
  Catalog().cmdEditAddFolder_Click();
  ASSERT_TRUE(Catalog().MoveNode(Node("Southeast"), Node("My maps")));
  // Taken after the last edit and before the save, to be compared with what the second editor
  // reads.
  const NBRMap::CatalogStructure edited = Catalog().GetStructure();

  Form().cmdFileSave_Click();
  EXPECT_FALSE(global->g_CatalogChanged);
  // An outside parser judges whether the file is well-formed. If xmllint cannot be started the
  // result is negative, so a missing tool fails the check instead of passing it.
  EXPECT_EQ(QProcess::execute("xmllint", {"--noout", QString::fromStdString(demoCatalog)}), 0);
  const std::string text = ReadText(demoCatalog);
  // The escapes are looked for in the raw text: one level is right, while a second would show as
  // &amp;quot;.
  EXPECT_NE(text.find(R"(filter="00&quot;00&amp;00:101010")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(title="Plains &amp; &quot;Kansas&quot;")"), std::string::npos);

  // The form is closed and the whole program state dropped before the new start, so the values
  // below can only come from the file.
  ASSERT_TRUE(Form().close());
  global.reset();
  Start(demoCatalog);
  EXPECT_EQ(Catalog().GetStructure(), edited);
  // Against the file, not against the structure: a value both copies lose is seen here.
  EXPECT_EQ(ResolvedSettingsOf(demoCatalog), expected);
  EXPECT_EQ(global->g_MapManager->MapCollection()->Item("DemoPlains")->Title, "Plains & \"Kansas\"");
  EXPECT_EQ(global->g_MapManager->MapCollection()->Item("DemoGreatLakes")->Filter, "00\"00&00:101010");
  EXPECT_EQ(Texts(Node("My maps")), (std::vector<std::string>{"Southeast", "New Folder"}));
  EXPECT_EQ(Tag(Node("Overlays")), R"(Folder|filter="00&quot;00&amp;00:101010" transparency="60" smoothing="0")");
}

// True once the process has put its own handler on SIGTERM.
bool CatchesTerminate(qint64 pid) {
  // Linux lists the signals a process handles itself in this file, on the SigCgt line. If the
  // process is gone the file cannot be opened, the loop does not run and the answer is false.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    // The mask is hexadecimal and signal n has bit n - 1. SIGTERM is 15, so a mask of 4000 has its
    // bit 14 set and gives true. The tab after the colon is skipped by stoull.
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (SIGTERM - 1)) & 1u;
  }
  return false;
}

TEST_F(ProgramTest, TheProgramOpensTheCatalogOfItsCommandLineAndEndsWhenAsked) {
  const QString program = QString::fromLocal8Bit(qgetenv("NBR_BIN_DIR")) + "/NBRCatalogEditor";
  const std::string before = ReadText(demoCatalog);
  QProcess editor;
  editor.setProcessChannelMode(QProcess::MergedChannels);
  editor.start(program, {"--home", QString::fromStdString(folder.string()), QString::fromStdString(demoCatalog)});
  ASSERT_TRUE(editor.waitForStarted(10000)) << editor.errorString().toStdString();
  // Waits up to 30 seconds, 600 rounds of 50 ms, for the handler. A SIGTERM that came earlier
  // would end the process by the signal's default action, and the exit below would count as a
  // crash.
  for (int i = 0; i < 600 && editor.state() == QProcess::Running && !CatchesTerminate(editor.processId()); ++i)
    QThread::msleep(50);
  ASSERT_EQ(editor.state(), QProcess::Running) << editor.readAll().toStdString();
  ::kill(static_cast<pid_t>(editor.processId()), SIGTERM);
  ASSERT_TRUE(editor.waitForFinished(30000));
  EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(editor.exitCode(), 0) << editor.readAll().toStdString();
  // Nothing changed, so nothing was asked or written but the layout.
  EXPECT_TRUE(std::filesystem::exists(folder / "catalog.dsl"));
  EXPECT_EQ(ReadText(demoCatalog), before);
}

TEST_F(ProgramTest, WithoutAppConfigTheProgramDoesNotStart) {
  std::filesystem::remove(folder / "app.config");
  QProcess editor;
  // Both output streams are joined, so the message is found whichever of them the program writes
  // it to.
  editor.setProcessChannelMode(QProcess::MergedChannels);
  editor.start(QString::fromLocal8Bit(qgetenv("NBR_BIN_DIR")) + "/NBRCatalogEditor",
               {"--home", QString::fromStdString(folder.string())});
  ASSERT_TRUE(editor.waitForFinished(30000));
  // The program must end by itself with code 1; the wait above fails if it stays open without its
  // configuration.
  EXPECT_EQ(editor.exitCode(), 1);
  EXPECT_TRUE(editor.readAll().contains("NBRCatalogEditor: cannot start:"));
}

}  // namespace
}  // namespace NBRCatalogEditor::Testing
