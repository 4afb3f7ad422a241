// The perimeter editor and the perimeter list over a perimeter manager of the test's own.
#include "SAPConfigForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <optional>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "DialogsTest.h"
#include "Error.h"
#include "RegularFile.h"
#include "SAPManager.h"
#include "Warning.h"
#include "Xml.h"

namespace NBRClient::Testing {
namespace {

using P = NBRSAP::Perimeter;

// The editor and the test share one perimeter, so a test sees an edit on the perimeter itself
// while the editor is still open. Tests that close one editor and open another over the same
// perimeter check what was really kept.
class PerimeterEditorTest : public DialogsTest {
 protected:
  std::shared_ptr<P> perimeter = std::make_shared<P>();
  // A test that needs a prompt or a city picker fills this in before Open(), which hands it to the
  // editor's constructor.
  SAPPerimeterConfigForm::Host editorHost;

  // Loads the perimeter but does not show the editor. What happens only on showing, such as
  // filling an empty name box, needs show() or a direct call of Form_Activate().
  std::unique_ptr<SAPPerimeterConfigForm> Open() {
    auto editor = std::make_unique<SAPPerimeterConfigForm>(editorHost);
    editor->LoadPerimeter(perimeter);
    return editor;
  }
  QLineEdit* Text(const SAPPerimeterConfigForm& editor, const char* name) { return Control<QLineEdit>(editor, name); }
};

TEST_F(PerimeterEditorTest, ANewPerimeterShowsItsDefaults) {
  auto editor = Open();
  EXPECT_EQ(Text(*editor, "RangeText")->text(), "0");
  EXPECT_EQ(Text(*editor, "LatitudeText")->text(), "0");
  EXPECT_EQ(Control<QComboBox>(*editor, "ObsSkyCombo")->currentText(), "Clear");
  EXPECT_EQ(Control<QComboBox>(*editor, "ObsWindDirectionCombo")->currentText(), "N");
  EXPECT_EQ(Control<QComboBox>(*editor, "ObsWeatherCombo")->currentText(), "None");
  // The count guards the positions that WeatherListIndex gives, since an entry added or dropped
  // could shift them.
  EXPECT_EQ(Control<QComboBox>(*editor, "ObsWeatherCombo")->count(), 29);
  EXPECT_EQ(Text(*editor, "PerimeterNameText")->text(), "");
  // The empty name is filled when the editor is shown, not when the perimeter is loaded. The text
  // comes selected, so the first key typed replaces it.
  editor->show();
  EXPECT_EQ(Text(*editor, "PerimeterNameText")->text(), "My Perimeter");
  EXPECT_EQ(Text(*editor, "PerimeterNameText")->selectedText(), "My Perimeter");
  // A name the user gave stays.
  Text(*editor, "PerimeterNameText")->setText("Home");
  // Activates the editor a second time, as happens when a user returns to the window. The box is
  // no longer empty, so the default must not overwrite it.
  editor->Form_Activate();
  EXPECT_EQ(Text(*editor, "PerimeterNameText")->text(), "Home");
}

// The rows run in order on one editor, so an ignored text is recognised by the value the row
// before it left. 13.5 stores 14, which then stands through "abc", 70000, the empty text and -3
// until -0.5 stores 0.
TEST_F(PerimeterEditorTest, WholeNumbersRoundHalfToEvenAndOthersAreIgnored) {
  auto editor = Open();
  QLineEdit* range = Text(*editor, "RangeText");
  struct Case {
    const char* typed;
    // The field holds at most 32767, so 70000 must be dropped rather than wrapped. 12.5 and 13.5
    // both lie halfway and go to the even neighbour, 12 and 14. -0.5 rounds to 0 and is taken,
    // while -3 stays negative and is not.
    std::int16_t stored;
  } cases[] = {{"12.5", 12}, {"13.5", 14}, {"abc", 14}, {"70000", 14}, {"", 14}, {"-3", 14}, {"-0.5", 0}};
  for (const Case& c : cases) {
    range->setText(c.typed);
    EXPECT_EQ(perimeter->Range, c.stored) << c.typed;
  }
  Text(*editor, "SADBZText")->setText("50");
  EXPECT_EQ(perimeter->SADbzValue, 50);
  // The hail size keeps its fraction, unlike the whole numbers above. 1.25 has an exact binary
  // form, so comparing for equality is sound.
  Text(*editor, "SAHailSizeText")->setText("1.25");
  EXPECT_EQ(perimeter->SAHailSizeValue, 1.25);
}

TEST_F(PerimeterEditorTest, CoordinatesBeyondTheGlobeAreIgnored) {
  auto editor = Open();
  struct Case {
    const char* box;
    const char* typed;
    // A pointer to the member lets one loop check both coordinates. As the rows build on each
    // other, 91 must leave the 35.5 stored before it, and 181 the -97.25, while the edges -90 and
    // 180 are stored.
    double P::*field;
    double stored;
  } cases[] = {{"LatitudeText", "35.5", &P::Latitude, 35.5},   {"LatitudeText", "91", &P::Latitude, 35.5},
               {"LatitudeText", "-90", &P::Latitude, -90},    {"LongitudeText", "-97.25", &P::Longitude, -97.25},
               {"LongitudeText", "181", &P::Longitude, -97.25}, {"LongitudeText", "180", &P::Longitude, 180}};
  for (const Case& c : cases) {
    Text(*editor, c.box)->setText(c.typed);
    EXPECT_EQ((*perimeter).*c.field, c.stored) << c.box << " " << c.typed;
  }
}

// OK refuses a centre off the globe or a negative range with a message: the editor stays
// open with what the user typed, and the perimeter keeps its values, name and flag. The
// edges of the globe and a range of 0 are taken.
TEST_F(PerimeterEditorTest, OKRefusesACentreOffTheGlobeOrANegativeRange) {
  // Must be set before Open(), so that the refusals of OK land in prompt.errors, where the test
  // can compare them.
  editorHost.Prompt = &prompt;
  const QString latitude = "The latitude must be from -90 to 90 degrees.";
  const QString longitude = "The longitude must be from -180 to 180 degrees.";
  const QString range = "The range must be a whole number of miles from 0 to 32767.";
  struct Case {
    const char* box;
    const char* typed;  // nothing: the perimeter's own value, as shown
    double storedLatitude;
    QString refusal;  // empty: taken
  } cases[] = {
      {"LatitudeText", "91", 35.5, latitude},
      {"LatitudeText", "-90.5", 35.5, latitude},
      {"LatitudeText", nullptr, 354676, latitude},
      {"LongitudeText", "181", 35.5, longitude},
      {"LongitudeText", "-180.0001", 35.5, longitude},
      {"RangeText", "-1", 35.5, range},
      {"RangeText", "70000", 35.5, range},
      {"LatitudeText", "90", 35.5, ""},
      {"LongitudeText", "-180", 35.5, ""},
      {"RangeText", "0", 35.5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + (c.typed ? c.typed : "as stored"));
    // Rows that are taken change the perimeter and set its flag, so each row starts from a new one
    // that is not yet active.
    perimeter = std::make_shared<P>();
    perimeter->Label = "Home";
    perimeter->Latitude = c.storedLatitude;
    perimeter->Longitude = -97.5;
    perimeter->Range = 25;
    // A copy by value, since the editor writes into the shared perimeter while the user types.
    const P before = *perimeter;
    // The prompt serves all the rows; without clearing it, the check for exactly one message would
    // count those of earlier rows.
    prompt.errors.clear();
    auto editor = Open();
    editor->show();
    QApplication::processEvents();
    // With nothing typed, the box shows the perimeter's own latitude, 354676. OK must refuse this
    // too, although the user changed nothing.
    if (c.typed) Text(*editor, c.box)->setText(c.typed);
    // Read after the typing, so that the later comparison covers both a typed text and one that
    // came from the perimeter.
    const QString shown = Text(*editor, c.box)->text();
    // OK has to judge the text in the box. A typed 91 or 70000 is ignored as an edit, so the
    // perimeter still holds a valid 35.5 or 25 and would give no reason to refuse.
    editor->OKButton()->click();
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(prompt.errors.empty());
      EXPECT_FALSE(editor->isVisible());
      EXPECT_EQ(editor->result(), QDialog::Accepted);
      EXPECT_TRUE(perimeter->IsActive);
      // Each accepted row changes one box, so only that field takes the new value. For the
      // latitude row this means 90, with the longitude still -97.5 and the range still 25.
      // Building a std::string makes the comparison one of text, not of pointers.
      EXPECT_EQ(perimeter->Latitude, c.box == std::string("LatitudeText") ? 90 : before.Latitude);
      EXPECT_EQ(perimeter->Longitude, c.box == std::string("LongitudeText") ? -180 : before.Longitude);
      EXPECT_EQ(perimeter->Range, c.box == std::string("RangeText") ? 0 : before.Range);
      continue;
    }
    EXPECT_EQ(prompt.errors, std::vector<QString>{c.refusal});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Text(*editor, c.box)->text(), shown);
    // A refused OK is not a cancel, so the flag that tells the caller how the editor closed must
    // stay off.
    EXPECT_FALSE(editor->Cancelled);
    EXPECT_FALSE(perimeter->IsActive);
    EXPECT_EQ(perimeter->Label, "Home");
    EXPECT_EQ(perimeter->Latitude, before.Latitude);
    EXPECT_EQ(perimeter->Longitude, before.Longitude);
    EXPECT_EQ(perimeter->Range, before.Range);
    // Put right, the same editor takes it.
    Text(*editor, c.box)->setText("10");
    // 10 is valid as a latitude, a longitude and a range, so one text puts every refused row
    // right. The count of errors staying at 1 shows that the second OK brought no new message.
    editor->OKButton()->click();
    EXPECT_EQ(prompt.errors.size(), 1u);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(perimeter->IsActive);
  }
}

// A knot is about 1.151 mph. 58 mph is 50.4 knots, kept as 50, and 50 knots is 57.5 mph, shown as
// 58 again. Opening and confirming therefore does not make the speed drift.
TEST_F(PerimeterEditorTest, WindSpeedIsTypedInMphAndKeptInKnots) {
  {
    auto editor = Open();
    Text(*editor, "ObsWindSpeedText")->setText("58");
    EXPECT_EQ(perimeter->ObsWindSpeedValue, 50);
    editor->OKButton()->click();
  }
  // A new editor has only the stored knots to go by, so its text proves the way back from knots to
  // mph.
  auto again = Open();
  EXPECT_EQ(Text(*again, "ObsWindSpeedText")->text(), "58");
  EXPECT_EQ(perimeter->ObsWindSpeedValue, 50);
}

TEST_F(PerimeterEditorTest, AnUnknownWeatherCodeShowsOtherAndIsStoredAs100) {
  perimeter->ObsWeatherValue = 42;
  auto editor = Open();
  EXPECT_EQ(Control<QComboBox>(*editor, "ObsWeatherCombo")->currentText(), "Other");
  // Loading alone already replaces the code: 42 has no entry, the list falls to "Other", and that
  // entry's code 100 is written back before the user touches anything.
  EXPECT_EQ(perimeter->ObsWeatherValue, 100);
  // Choosing an entry stores its weather code, not its position: entry 6 stands for code 95.
  Control<QComboBox>(*editor, "ObsWeatherCombo")->setCurrentIndex(6);
  EXPECT_EQ(perimeter->ObsWeatherValue, 95);
  // The static conversions work without an editor. Code 89 is found at position 21, and a name
  // that is not known, like "Sleet", gives the code of "Other".
  EXPECT_EQ(SAPPerimeterConfigForm::WeatherListIndex(89), 21);
  EXPECT_EQ(SAPPerimeterConfigForm::WeatherCodeFromName("Fog"), 45);
  EXPECT_EQ(SAPPerimeterConfigForm::WeatherCodeFromName("Sleet"), 100);
}

// No button is clicked here, so all that is checked comes from the edits themselves.
TEST_F(PerimeterEditorTest, SwitchesWriteBackAtOnceAndRefreshTheDescription) {
  auto editor = Open();
  Control<QCheckBox>(*editor, "WCheck(0)")->setChecked(true);
  EXPECT_TRUE(perimeter->WarningTornado);
  EXPECT_TRUE(editor->SAPText()->toPlainText().startsWith("Alert me to tornado warnings, within"));
  // The threshold is typed while its switch is still off. Turning the switch on and off again must
  // leave the 60, so that a user who turns it back on finds the old value.
  Text(*editor, "SAPOHText")->setText("60");
  Control<QCheckBox>(*editor, "SACheck(3)")->setChecked(true);
  Control<QCheckBox>(*editor, "SACheck(3)")->setChecked(false);
  EXPECT_FALSE(perimeter->SAPOH);
  EXPECT_EQ(perimeter->SAPOHValue, 60);
}

TEST_F(PerimeterEditorTest, ACityClickFillsBothBoxes) {
  QPoint shownAt;
  // Calls back twice before it returns, so both city clicks are done when click() comes back. The
  // first city has numbers and is stored; the second has none and reaches only the boxes.
  editorHost.ShowCityPicker = [&](QWidget*, QPoint place, SAPPerimeterConfigForm::Host::CityClick onCity) {
    shownAt = place;
    onCity("35.47", "-97.52");
    onCity("north", "west");
  };
  auto editor = Open();
  editor->CityButton()->click();
  EXPECT_EQ(Text(*editor, "LatitudeText")->text(), "north");
  EXPECT_EQ(Text(*editor, "LongitudeText")->text(), "west");
  // Texts that are no numbers leave the centre of the last city.
  EXPECT_EQ(perimeter->Latitude, 35.47);
  EXPECT_EQ(perimeter->Longitude, -97.52);
}

// A perimeter made on the map carries the clicked point to full precision; the editor shows
// the centre whole in its boxes, rounded to four decimals (about 11 m).
TEST_F(PerimeterEditorTest, TheCentreShowsWholeRoundedToFourDecimals) {
  // 35.56005 and more rounds up to 35.5601, and -89.99994 stays short of the pole as -89.9999.
  // 12.5 gets no zeros added, and -0.00004 must show as "0", without a minus sign.
  const struct {
    double latitude, longitude;
    const char* shownLatitude;
    const char* shownLongitude;
  } cases[] = {
      {35.5600533807829, -97.0706049822064, "35.5601", "-97.0706"},
      {-89.99994, -179.99994, "-89.9999", "-179.9999"},
      {12.5, -97.25, "12.5", "-97.25"},
      {0.00004, -0.00004, "0", "0"},
  };
  for (const auto& c : cases) {
    perimeter->Latitude = c.latitude;
    perimeter->Longitude = c.longitude;
    auto editor = Open();
    editor->show();
    // The layout has to settle first, since the caret measurements below depend on the final width
    // of the boxes.
    QApplication::processEvents();
    for (const auto& [box, text] : {std::pair{"LatitudeText", c.shownLatitude}, std::pair{"LongitudeText", c.shownLongitude}}) {
      QLineEdit* edit = Text(*editor, box);
      EXPECT_EQ(edit->text().toStdString(), text) << box;
      // Nothing scrolled out of view: from the first character to past the last, the caret
      // moves by the whole text's width.
      edit->setCursorPosition(0);
      // A box too narrow for its text would scroll to keep the caret in view at the end, and the
      // two caret positions would then lie closer together than the text is wide.
      const int first = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
      edit->end(false);
      const int last = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
      EXPECT_EQ(last - first, edit->fontMetrics().horizontalAdvance(text)) << box << " " << text;
    }
    // One picture is enough, so only the first row saves it. The comparison is exact because both
    // sides are the same literal.
    if (c.latitude == 35.5600533807829) {
      EXPECT_TRUE(editor->grab().save(PicturePath("SAPPerimeterConfigForm-centre.png")));
    }
  }
}

// The centre is rounded only for the eye: a perimeter opened and confirmed keeps its centre
// to the last of its 15 digits, and only a box the user changed stores what it holds.
TEST_F(PerimeterEditorTest, OnlyACentreBoxTheUserChangedIsStored) {
  // The third row goes back to the text that was shown at first. That still counts as a change, so
  // -97.0706 is stored and the further digits are given up. Texts that are no numbers store
  // nothing, so the last row keeps the full centre.
  const struct {
    const char* what;
    std::vector<const char*> latitudeTyped, longitudeTyped;
    double latitude, longitude;
  } cases[] = {
      {"opened and confirmed", {}, {}, 35.5600533807829, -97.0706049822064},
      {"a latitude typed", {"35.56"}, {}, 35.56, -97.0706049822064},
      {"a longitude typed, then what was shown", {}, {"-97.1", "-97.0706"}, 35.5600533807829, -97.0706},
      {"no number typed", {"north"}, {""}, 35.5600533807829, -97.0706049822064},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one perimeter and OK keeps what was typed, so the centre is set anew for each
    // row.
    perimeter->Latitude = 35.5600533807829;
    perimeter->Longitude = -97.0706049822064;
    auto editor = Open();
    EXPECT_EQ(Text(*editor, "LatitudeText")->text(), "35.5601");
    EXPECT_EQ(Text(*editor, "LongitudeText")->text(), "-97.0706");
    for (const char* typed : c.latitudeTyped) Text(*editor, "LatitudeText")->setText(typed);
    for (const char* typed : c.longitudeTyped) Text(*editor, "LongitudeText")->setText(typed);
    editor->OKButton()->click();
    EXPECT_EQ(perimeter->Latitude, c.latitude);
    EXPECT_EQ(perimeter->Longitude, c.longitude);
  }
}

// A city's coordinates stand as the city file writes them; a long one shows its first digits.
TEST_F(PerimeterEditorTest, ALongCityCoordinateShowsItsFirstDigits) {
  editorHost.ShowCityPicker = [&](QWidget*, QPoint, SAPPerimeterConfigForm::Host::CityClick onCity) {
    onCity("36.1539816339745", "-95.9927750444336");
  };
  auto editor = Open();
  editor->show();
  // The editor is shown and laid out before the click, because a box has its real width only then,
  // and the checks need a text wider than the box.
  QApplication::processEvents();
  editor->CityButton()->click();
  for (const auto& [box, text] : {std::pair{"LatitudeText", "36.1539816339745"}, std::pair{"LongitudeText", "-95.9927750444336"}}) {
    QLineEdit* edit = Text(*editor, box);
    EXPECT_EQ(edit->text(), text) << box;
    // Wider than the box, and the caret (with the view) at its start.
    EXPECT_GT(edit->fontMetrics().horizontalAdvance(text), edit->contentsRect().width()) << box;
    EXPECT_EQ(edit->cursorPosition(), 0) << box;
    // The cursor position does not tell what part of the text is in view. The caret being within
    // 10 pixels of the left edge does.
    EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 10) << box;
  }
}

// The flag follows the latest way of closing: OK clears what an earlier Cancel set, and closing
// the window counts as a cancel.
TEST_F(PerimeterEditorTest, CancelledTellsHowTheEditorClosed) {
  auto editor = Open();
  EXPECT_FALSE(editor->Cancelled);
  editor->CancelButton()->click();
  EXPECT_TRUE(editor->Cancelled);
  editor->OKButton()->click();
  EXPECT_FALSE(editor->Cancelled);
  editor->show();
  editor->close();
  EXPECT_TRUE(editor->Cancelled);
}

TEST_F(PerimeterEditorTest, OKNamesAndActivatesCancelPutsTheEditsBack) {
  perimeter->Label = "Home";
  perimeter->Range = 30;
  {
    auto editor = Open();
    Text(*editor, "RangeText")->setText("45");
    Control<QCheckBox>(*editor, "ObsCheck(3)")->setChecked(true);
    // The edit has already reached the shared perimeter, so Cancel cannot simply drop the boxes:
    // it has to put the 30 back.
    EXPECT_EQ(perimeter->Range, 45);
    editor->CancelButton()->click();
  }
  EXPECT_EQ(perimeter->Range, 30);
  EXPECT_FALSE(perimeter->ObsTemp);
  EXPECT_FALSE(perimeter->IsActive);
  // Starts from the restored perimeter, so what OK keeps below owes nothing to the cancelled
  // edits.
  auto editor = Open();
  Text(*editor, "PerimeterNameText")->setText("Farm");
  Text(*editor, "RangeText")->setText("50");
  editor->OKButton()->click();
  EXPECT_EQ(perimeter->Label, "Farm");
  EXPECT_TRUE(perimeter->IsActive);
  EXPECT_EQ(perimeter->Range, 50);
}

TEST_F(PerimeterEditorTest, Screenshot) {
  // With a name given, showing the editor does not put the default name into the box.
  perimeter->Label = "Norman";
  perimeter->Range = 75;
  perimeter->Latitude = 35.2226;
  perimeter->Longitude = -97.4395;
  perimeter->WarningTornado = perimeter->SADbz = perimeter->ObsWindSpeed = true;
  perimeter->SADbzValue = 55;
  perimeter->ObsWindSpeedValue = 50;
  auto editor = Open();
  editor->show();
  QApplication::processEvents();
  const QImage shot = Shot(*editor, "SAPPerimeterConfigForm.png");
  EXPECT_EQ(Text(*editor, "PerimeterNameText")->text(), "Norman");
  EXPECT_EQ(Text(*editor, "RangeText")->text(), "75");
  // The text checks above would pass even if a box were covered or not painted, so the picture is
  // checked as well.
  for (const char* box : {"PerimeterNameText", "RangeText"}) EXPECT_TRUE(DrawnIn(shot, *editor, *Text(*editor, box))) << box;
}

// Tests add their perimeters before they build the form, which has its rows as soon as it is
// constructed. The form, the manager and the test share the perimeters, so a change through one is
// seen by the others.
class PerimeterListTest : public DialogsTest {
 protected:
  void SetUp() override {
    // Has to come first, since the lines below use the settings, the config and the folder.
    DialogsTest::SetUp();
    sap = std::make_shared<NBRSAP::SAPManager>(settings);
    sap->PerimeterCollection(std::make_shared<NBRSAP::PerimeterCollection>());
    // Only the path is set. The file itself does not exist until something saves it, which lets
    // tests tell by its existence whether a save took place.
    config->PerimeterConfig->Filepath = (folder / "perimeters.config").string();
  }
  // Returns the same object that the collection holds, so a test can watch its flag. Collection
  // items count from 1 and list rows from 0: the second perimeter is Item(2) and row 1.
  std::shared_ptr<P> AddPerimeter(const std::string& label, bool active) {
    auto p = std::make_shared<P>();
    p->Label = label;
    p->IsActive = active;
    p->Range = 50;
    sap->PerimeterCollection()->Add(p);
    return p;
  }
  // Takes sap as it is at the time of the call, so a test that replaces the manager must do so
  // before building its form.
  SAPConfigForm::Host Host() {
    SAPConfigForm::Host host;
    host.SAP = sap;
    host.Config = config;
    host.Prompt = &prompt;
    // Notes whether the file was there at the moment of the refresh, which proves the order of
    // saving and refreshing, not just that both took place.
    host.RefreshPerimeter = [this] { refreshed.push_back(std::filesystem::exists(config->PerimeterConfig->Filepath)); };
    return host;
  }
  // The perimeter elements of the saved file.
  std::vector<std::string> SavedLabels() {
    const auto doc = Platform::XmlDocument::LoadFile(config->PerimeterConfig->Filepath);
    std::vector<std::string> labels;
    // A file without a root gives a marker instead of an empty vector, which would look just like
    // a saved list with no perimeters.
    if (!doc.HasRoot()) return {"<unreadable>"};
    for (const auto& element : doc.Root().ChildElements("perimeter"))
      labels.push_back(element.Attribute("label").value_or("?"));
    return labels;
  }
  std::shared_ptr<NBRSAP::SAPManager> sap;
  std::vector<bool> refreshed;
};

TEST_F(PerimeterListTest, RowsFollowThePerimetersAndTicksActAtOnce) {
  AddPerimeter("Home", true);
  auto work = AddPerimeter("Work", false);
  SAPConfigForm form(Host());
  QTreeWidget* list = form.SAPList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Home");
  EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  // Each row carries the perimeter picture: a red ring about its centre.
  for (int row = 0; row < 2; ++row) {
    const QImage icon = list->topLevelItem(row)->icon(0).pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull()) << row;
    // In the 16 by 16 picture, (8, 2) lies on the ring at the top and must be strongly red with
    // little green. (5, 8) lies between the ring and the centre and must be fully transparent.
    EXPECT_GT(icon.pixelColor(8, 2).red(), 150) << row;
    EXPECT_LT(icon.pixelColor(8, 2).green(), 60) << row;
    EXPECT_EQ(icon.pixelColor(5, 8).alpha(), 0) << "inside the ring, off the centre";
  }
  // The scans read the flag from the shared perimeter, so a tick counts at once.
  list->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(work->IsActive);
  EXPECT_TRUE(sap->PerimeterCollection()->Item(2)->IsActive);
  // Cancel does not take a tick back, and it writes no file: the change lives on in the shared
  // perimeter only.
  form.CancelButton()->click();
  EXPECT_TRUE(work->IsActive);
  EXPECT_FALSE(std::filesystem::exists(config->PerimeterConfig->Filepath));
}

// A tornado warning over the perimeter's centre, scanned as a download would.
int AlertsFromATornadoWarning(NBRSAP::SAPManager& sap) {
  int alerts = 0;
  // The handler holds a reference to the local count, so its connection is tied to this call and
  // must not outlive it.
  Platform::ScopedConnection counting(sap.OnAlert, sap.OnAlert.Connect([&alerts](auto&...) { ++alerts; }));
  auto warnings = std::make_shared<NBRSTManager::WarningCollection>();
  auto warning = std::make_shared<NBRSTManager::Warning>();
  warning->WarningType = NBRSTManager::StormType::Tornado;
  warning->Index = "W1";
  // The corners run round a box from 35 to 36 and from -98 to -97, so a perimeter at 35.5, -97.5
  // sits in its middle.
  for (const auto& [lat, lon] : {std::pair{36.0, -98.0}, {36.0, -97.0}, {35.0, -97.0}, {35.0, -98.0}}) {
    auto c = std::make_shared<NBRSTManager::Coordinate>();
    c->Latitude = lat;
    c->Longitude = lon;
    warning->CoordinateCollection->Add(c);
  }
  warnings->Add(warning, warning->Index);
  sap.ScanWarning(warnings);
  return alerts;
}

TEST_F(PerimeterListTest, ATickIsSeenByTheNextScan) {
  auto home = AddPerimeter("Home", false);
  home->Latitude = 35.5;
  home->Longitude = -97.5;
  // With the centre inside the warning and the tornado switch on, the active flag is the only
  // thing that holds the alert back.
  home->WarningTornado = true;
  SAPConfigForm form(Host());
  // This scan must not use the warning up: the same index, W1, has to raise its alert once the row
  // is ticked.
  EXPECT_EQ(AlertsFromATornadoWarning(*sap), 0);
  form.SAPList()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(AlertsFromATornadoWarning(*sap), 1);
}

TEST_F(PerimeterListTest, AnEmptyListSavesOnlyTheOptions) {
  SAPConfigForm form(Host());
  // An empty list has no row to select, so there is nothing that Modify or Remove could act on.
  EXPECT_FALSE(form.ModifyButton()->isEnabled());
  EXPECT_FALSE(form.RemoveButton()->isEnabled());
  form.SoundAlarmCheck()->setChecked(true);
  EXPECT_TRUE(form.Apply());
  EXPECT_TRUE(sap->SoundAlarm());
  // The option that was not touched stays off, which shows that Apply does not mix the two up.
  EXPECT_FALSE(sap->ZoomCenter());
  EXPECT_TRUE(SavedLabels().empty());
  const auto doc = Platform::XmlDocument::LoadFile(config->PerimeterConfig->Filepath);
  EXPECT_EQ(doc.Root().FirstChild("soundalarm").Text(), "True");
  // Options, then the file, then the maps.
  EXPECT_EQ(refreshed, std::vector<bool>{true});
}

TEST_F(PerimeterListTest, AddThenCancelLeavesNothing) {
  AddPerimeter("Home", true);
  // Plays the user while the form has the editor open. The cast to a reference throws if some
  // other dialog comes up, so a wrong dialog cannot pass unnoticed.
  prompt.onModal = [](QDialog& dialog) {
    auto& editor = dynamic_cast<SAPPerimeterConfigForm&>(dialog);
    Control<QLineEdit>(editor, "RangeText")->setText("20");
    editor.CancelButton()->click();
    return QDialog::Rejected;
  };
  SAPConfigForm form(Host());
  form.AddButton()->click();
  // Both the collection and the list must be free of the cancelled perimeter; the save that
  // follows proves the same for the file.
  EXPECT_EQ(sap->PerimeterCollection()->Count(), 1);
  EXPECT_EQ(form.SAPList()->topLevelItemCount(), 1);
  form.OKButton()->click();
  EXPECT_EQ(SavedLabels(), std::vector<std::string>{"Home"});
}

TEST_F(PerimeterListTest, AddThenOKKeepsTheNamedActivePerimeter) {
  prompt.onModal = [](QDialog& dialog) {
    auto& editor = dynamic_cast<SAPPerimeterConfigForm&>(dialog);
    // The editor is not shown by this lambda, so it is activated by hand. Without that the name
    // box of the new perimeter would stay empty.
    editor.Form_Activate();
    editor.OKButton()->click();
    return QDialog::Accepted;
  };
  SAPConfigForm form(Host());
  form.AddButton()->click();
  ASSERT_EQ(sap->PerimeterCollection()->Count(), 1);
  EXPECT_EQ(sap->PerimeterCollection()->Item(1)->Label, "My Perimeter");
  EXPECT_EQ(form.SAPList()->topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(PerimeterListTest, ModifyAndOKTicksTheRow) {
  AddPerimeter("Home", true);
  AddPerimeter("Cabin", false);
  prompt.onModal = [](QDialog& dialog) {
    dynamic_cast<SAPPerimeterConfigForm&>(dialog).OKButton()->click();
    return QDialog::Accepted;
  };
  SAPConfigForm form(Host());
  // Selects the second row, because the form starts on the first and Modify would otherwise open
  // "Home", which is active already.
  form.SAPList()->setCurrentItem(form.SAPList()->topLevelItem(1));
  // The editor's OK activates the perimeter although nothing was edited, and the tick in the row
  // has to follow that change.
  form.ModifyButton()->click();
  EXPECT_TRUE(sap->PerimeterCollection()->Item(2)->IsActive);
  EXPECT_EQ(form.SAPList()->topLevelItem(1)->checkState(0), Qt::Checked);
}

TEST_F(PerimeterListTest, RemoveTakesTheSelectedPerimeterAndDisablesWithoutSelection) {
  AddPerimeter("Home", true);
  AddPerimeter("Cabin", false);
  SAPConfigForm form(Host());
  form.SAPList()->setCurrentItem(form.SAPList()->topLevelItem(1));
  form.RemoveButton()->click();
  ASSERT_EQ(sap->PerimeterCollection()->Count(), 1);
  EXPECT_EQ(sap->PerimeterCollection()->Item(1)->Label, "Home");
  form.SAPList()->clearSelection();
  EXPECT_FALSE(form.RemoveButton()->isEnabled());
  EXPECT_FALSE(form.ModifyButton()->isEnabled());
  // A disabled button ignores click(), so the handler is called directly to prove that it does
  // nothing by itself when no row is selected.
  form.SAPRemoveButton_Click();
  EXPECT_EQ(sap->PerimeterCollection()->Count(), 1);
}

TEST_F(PerimeterListTest, AFailedSaveIsReportedAndTheDialogStays) {
  // A folder in the place of the perimeter file makes the save fail.
  std::filesystem::create_directories(folder / "taken");
  config->PerimeterConfig->Filepath = (folder / "taken").string();
  SAPConfigForm form(Host());
  int accepted = 0;
  // The form was not shown, so its visibility would tell nothing. Counting the signal shows
  // whether OK closed the dialog as accepted.
  QObject::connect(&form, &QDialog::accepted, [&] { ++accepted; });
  form.OKButton()->click();
  EXPECT_EQ(accepted, 0);
  // Said in the dialog's own window, with where the user's list is kept.
  ASSERT_EQ(prompt.warnings.size(), 1u);
  EXPECT_NE(prompt.warnings[0].toStdString().find("is a folder, not a regular file, so it is left as it is; this "
                                                  "session's version is kept whole beside it as taken.unsaved."),
            std::string::npos)
      << prompt.warnings[0].toStdString();
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "taken.unsaved"));
  // The maps are not refreshed after a save that failed.
  EXPECT_TRUE(refreshed.empty());
}

// After a perimeter file that did not load whole, the dialog says that the list lacks some and
// names the copy that holds them; its OK writes the file without them, and the copy keeps them.
TEST_F(PerimeterListTest, APerimeterFileReadInPartIsSaidAndTheCopyThatKeepsTheRestNamed) {
  const std::filesystem::path file = config->PerimeterConfig->Filepath;
  {
    // A manager of its own writes the file, so the rows start from the program's real format and
    // share no state with the managers that load it.
    NBRSAP::SAPManager writer(settings);
    writer.PerimeterCollection(std::make_shared<NBRSAP::PerimeterCollection>());
    for (const auto& [label, latitude] : {std::pair{"Home", 35.25}, {"Cabin", 36.5}}) {
      auto p = std::make_shared<P>();
      p->Label = label;
      p->Latitude = latitude;
      writer.PerimeterCollection()->Add(p);
    }
    ASSERT_TRUE(writer.Save(file.string()));
  }
  const std::string whole = Platform::ReadRegularFile(file);
  const std::string offTheGlobe = "<latitude>36.5</latitude>";
  // The damage below relies on finding this exact text. If the written format changes, the test
  // stops here with the file's content instead of failing in replace().
  ASSERT_NE(whole.find(offTheGlobe), std::string::npos) << whole;
  std::string cut = whole;
  // 95 lies beyond the pole, so only Cabin becomes unreadable and Home still loads.
  cut.replace(cut.find(offTheGlobe), offTheGlobe.size(), "<latitude>95</latitude>");
  const std::filesystem::path copy = file.string() + ".bad";
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    std::vector<std::string> listed;
    bool told;
  };
  const Case cases[] = {
      {"read whole", whole, {"Home", "Cabin"}, false},
      {"no file", std::nullopt, {}, false},
      {"Cabin off the globe", cut, {"Home"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers of the row before, above all a copy it caused, must not influence this one.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(copy);
    std::filesystem::remove(file);
    if (c.content) {
      ASSERT_TRUE(Platform::WriteFileAtomically(file, *c.content));
    }
    sap = std::make_shared<NBRSAP::SAPManager>(settings);
    sap->PerimeterCollection(std::make_shared<NBRSAP::PerimeterCollection>());
    // Loading may report a problem by throwing. The row goes on either way, since what counts is
    // what the dialog then lists and says.
    try {
      sap->Load(file.string());
    } catch (const Platform::Error&) {
    }
    SAPConfigForm form(Host());
    std::vector<std::string> listed;
    for (int row = 0; row < form.SAPList()->topLevelItemCount(); ++row)
      listed.push_back(form.SAPList()->topLevelItem(row)->text(0).toStdString());
    EXPECT_EQ(listed, c.listed);
    // The label exists only when there is something to tell, so the pointer is checked before the
    // lines below use it.
    ASSERT_EQ(form.NotListedLabel() != nullptr, c.told);
    if (!c.told) continue;
    form.show();
    QApplication::processEvents();
    const QImage shot = Shot(form, "SAPConfigFormReadInPart.png");
    EXPECT_TRUE(DrawnIn(shot, form, *form.NotListedLabel()));
    EXPECT_TRUE(DrawnIn(shot, form, *form.SAPList()));
    EXPECT_EQ(form.NotListedLabel()->text().toStdString(),
              "Some perimeters of the perimeter file could not be read and are not listed here. They are kept in "
              "the copy of the file as it was, " +
                  copy.string() + "; OK and Apply write the file without them.");
    form.OKButton()->click();
    EXPECT_EQ(SavedLabels(), std::vector<std::string>{"Home"});
    // The copy must match the damaged file byte for byte, with Cabin and its 95 still in it, even
    // after OK has written the shorter list.
    EXPECT_EQ(Platform::ReadRegularFile(copy), cut);
  }
}

TEST_F(PerimeterListTest, Screenshot) {
  AddPerimeter("Home", true);
  AddPerimeter("Storm chase", false);
  SAPConfigForm form(Host());
  form.show();
  QApplication::processEvents();
  const QImage shot = Shot(form, "SAPConfigForm.png");
  // Stops the test if a row is missing, since topLevelItem() gives null for a row that does not
  // exist and the next lines use its result.
  ASSERT_EQ(form.SAPList()->topLevelItemCount(), 2);
  EXPECT_EQ(form.SAPList()->topLevelItem(0)->text(0), "Home");
  EXPECT_EQ(form.SAPList()->topLevelItem(1)->checkState(0), Qt::Unchecked);
  EXPECT_TRUE(DrawnIn(shot, form, *form.SAPList()));
}

}  // namespace
}  // namespace NBRClient::Testing
