#pragma once
// The editor over a fresh program folder (the demo's app.config), answered by a scripted
// prompt, started the way the program starts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "CatalogWindow.h"
#include "Global.h"
#include "MainForm.h"
#include "WindowServices/tests/QtApp.h"
#include "Panes/tests/ResolvedSettings.h"
#include "PropertiesWindow.h"
#include "WindowServices/tests/TestPrompt.h"

namespace NBRCatalogEditor::Testing {

using NBRClient::Testing::App;
using NBRClient::Testing::PicturePath;
using NBRClient::Testing::ResolvedSettings;
using NBRClient::Testing::ResolvedSettingsOf;
using NBRClient::Testing::EmptyValuesOf;

// The client's scripted prompt, with the editor's own questions.
class TestEditorPrompt : public NBRClient::Testing::TestPrompt, public EditorPrompt {
 public:
  std::deque<Answer> answers;                    // Cancel when none is left
  std::deque<std::optional<QString>> saveFiles;  // cancel when none is left
  std::vector<QString> threeWayQuestions, saveDialogStarts, documents;

  Answer AskYesNoCancel(QWidget*, const QString&, const QString& text) override {
    threeWayQuestions.push_back(text);
    if (answers.empty()) return Answer::Cancel;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<QString> SaveFileNameFrom(QWidget*, const QString&, const QString& initialFile) override {
    saveDialogStarts.push_back(initialFile);
    if (saveFiles.empty() || !saveFiles.front()) {
      if (!saveFiles.empty()) saveFiles.pop_front();
      return std::nullopt;
    }
    QString file = std::move(*saveFiles.front());  // not the whole optional: see TestPrompt::Next
    saveFiles.pop_front();
    return file;
  }
  bool OpenDocument(const QString& file) override {
    documents.push_back(file);
    return true;
  }
};

inline std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nbreditor-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline const std::filesystem::path& DemoFolder() {
  static const std::filesystem::path folder = std::filesystem::path(NBR_SOURCE_DIR) / "demo";
  return folder;
}

// A program folder with the demo's settings and catalog; the editor is started by Start.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    folder = MakeTempFolder();
    std::filesystem::copy_file(DemoFolder() / "app.config", folder / "app.config");
    std::filesystem::create_directories(folder / "catalogs");
    std::filesystem::copy_file(DemoFolder() / "catalogs" / "demo.nbr", folder / "catalogs" / "demo.nbr");
    demoCatalog = (folder / "catalogs" / "demo.nbr").string();
  }
  void TearDown() override {
    if (global && global->frmMain) {
      prompt->answers.assign(4, EditorPrompt::Answer::No);
      global->frmMain->close();
    }
    global.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void Start(const std::string& commandLine = {}) {
    Global::Options options;
    options.ProgramFolder = folder;
    options.CommandLine = commandLine;
    options.Prompt = prompt;
    options.Questions = prompt;
    global = std::make_unique<Global>(std::move(options));
    global->Main();
    QApplication::processEvents();
  }

  MainForm& Form() { return *global->frmMain; }
  CatalogWindow& Catalog() { return *Form().CatalogForm(); }
  QTreeWidget& Tree() { return *Catalog().CatalogTree(); }
  QAction* Command(const char* key) { return Form().Docking().Command(key); }
  QTreeWidgetItem* Root() { return Tree().topLevelItem(0); }
  static std::string Key(const QTreeWidgetItem* node) { return node->data(0, CatalogWindow::KeyRole).toString().toStdString(); }
  static std::string Tag(const QTreeWidgetItem* node) { return node->data(0, CatalogWindow::TagRole).toString().toStdString(); }
  static std::string Text(const QTreeWidgetItem* node) { return node->text(0).toStdString(); }
  // The node's children's texts, in order.
  static std::vector<std::string> Texts(const QTreeWidgetItem* node) {
    std::vector<std::string> texts;
    for (int i = 0; i < node->childCount(); ++i) texts.push_back(Text(node->child(i)));
    return texts;
  }
  QTreeWidgetItem* Node(const std::string& text) {
    const auto found = Tree().findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
  }
  // Types into a value box of the property pane as a user does: the box takes the focus,
  // its text is chosen whole and replaced, and Enter when asked for.
  void TypeInto(int row, const QString& text, bool enter) {
    Form().activateWindow();
    QApplication::setActiveWindow(&Form());
    QLineEdit* box = Form().PropertiesForm()->PropertyValue(row);
    box->setFocus();
    QApplication::processEvents();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    if (enter) QTest::keyClick(box, Qt::Key_Return);
  }
  // Gives the catalog pane the focus, as a click into it does.
  void FocusCatalog() {
    Form().activateWindow();
    QApplication::setActiveWindow(&Form());
    Tree().setFocus();
    QApplication::processEvents();
  }

  std::filesystem::path folder;
  std::string demoCatalog;
  std::shared_ptr<TestEditorPrompt> prompt = std::make_shared<TestEditorPrompt>();
  std::unique_ptr<Global> global;
};

}  // namespace NBRCatalogEditor::Testing
