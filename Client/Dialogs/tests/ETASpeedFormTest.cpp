// The arrival-time speed dialog: what it shows, what OK keeps and what Cancel leaves.
#include "ETASpeedForm.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include "DialogsTest.h"

namespace NBRClient::Testing {
namespace {

// Must equal the application name the dialog stores under; otherwise the helpers below would look
// at other entries than the form.
constexpr char kApp[] = "Nimbrel 2.5";

// The form takes no arguments and finds its values in the default settings store. DialogsTest puts
// a fresh in-memory store there, and the helpers read and write that same store.
class ETASpeedFormTest : public DialogsTest {
 protected:
  // The fallback tells a key that was never stored from one stored empty.
  std::string User(const char* key) const { return settings->Get(kApp, "UserSettings", key, "<none>"); }
  void SetUser(const char* key, const std::string& value) { settings->Set(kApp, "UserSettings", key, value); }
};

// The speed is selected on opening, so typing replaces it.
TEST_F(ETASpeedFormTest, ShowsTheStoredValuesWithTheSpeedSelected) {
  SetUser("ETASpeed", "42.5");
  SetUser("UseGPSAverage", "1");
  ETASpeedForm form;
  EXPECT_EQ(form.windowTitle(), "Estimated Time of Arrival");
  EXPECT_EQ(form.SpeedText()->text(), "42.5");
  EXPECT_EQ(form.SpeedText()->selectedText(), "42.5");
  EXPECT_TRUE(form.GPSSpeedCheck()->isChecked());
  EXPECT_FALSE(form.isModal());
  form.show();
  const QImage shot = form.grab().toImage();
  const auto dir = std::filesystem::path(NBR_BINARY_DIR) / "DialogShots";
  std::filesystem::create_directories(dir);
  shot.save(QString::fromStdString((dir / "ETASpeedForm.png").string()));
  EXPECT_EQ(shot.height(), 130);
  EXPECT_GE(shot.width(), 350);
}

TEST_F(ETASpeedFormTest, NothingStoredShowsAnEmptySpeedAndNoTick) {
  ETASpeedForm form;
  EXPECT_EQ(form.SpeedText()->text(), "");
  EXPECT_FALSE(form.GPSSpeedCheck()->isChecked());
}

// "1e60" has the form of a number but is refused for its size, so it is treated like letters: the
// stored 12 stays, the tick is saved and the dialog closes.
TEST_F(ETASpeedFormTest, OKKeepsOnlyANumericSpeedButAlwaysTheTick) {
  struct Case {
    const char* typed;
    bool tick;
    const char* speed;
    const char* useGPS;
  } cases[] = {
      {"30", false, "30", "0"},
      {" 55.5 ", true, "55.5", "1"},
      {"fast", true, "12", "1"},   // letters: the speed before stays
      {"", false, "12", "0"},      // nothing typed: likewise
      {"1e60", false, "12", "0"},  // beyond what the distance tool can read
  };
  for (const Case& c : cases) {
    // Stored anew for each case, so a kept speed shows as 12 and not as the result of the case
    // before.
    SetUser("ETASpeed", "12");
    ETASpeedForm form;
    form.show();
    form.SpeedText()->setText(c.typed);
    form.GPSSpeedCheck()->setChecked(c.tick);
    form.OKButton()->click();
    EXPECT_EQ(User("ETASpeed"), c.speed) << c.typed;
    EXPECT_EQ(User("UseGPSAverage"), c.useGPS) << c.typed;
    EXPECT_FALSE(form.isVisible());
  }
}

TEST_F(ETASpeedFormTest, AGermanCommaIsStoredWithAPoint) {
  // Set before the form is built, because the locale governs both reading and showing: "47,5" is
  // stored as "47.5" and shown with a comma again. TearDown restores the default.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  ETASpeedForm form;
  form.SpeedText()->setText("47,5");
  form.OKButton()->click();
  EXPECT_EQ(User("ETASpeed"), "47.5");
  ETASpeedForm again;
  EXPECT_EQ(again.SpeedText()->text(), "47,5");
}

TEST_F(ETASpeedFormTest, CancelStoresNothing) {
  ETASpeedForm form;
  form.show();
  form.SpeedText()->setText("65");
  form.GPSSpeedCheck()->setChecked(true);
  form.CancelButton()->click();
  EXPECT_EQ(User("ETASpeed"), "<none>");
  EXPECT_EQ(User("UseGPSAverage"), "<none>");
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace NBRClient::Testing
