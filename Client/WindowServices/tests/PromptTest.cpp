#include "Prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "QtApp.h"

namespace NBRClient {
namespace {

// A window opened without waiting is modal to the user and hands its result on when it closes;
// once the client's prompt is closed it is not shown at all and reads as cancelled.
TEST(PromptTest, OpenReturnsAtOnceAndHandsOnTheResultWhenTheWindowCloses) {
  Testing::App();
  QWidget owner;
  owner.show();
  auto desktop = std::make_shared<DesktopPrompt>();
  ClosablePrompt prompt(desktop);

  QDialog dialog(&owner);
  std::optional<int> result;
  prompt.Open(dialog, [&result](int r) { result = r; });
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.isModal());
  EXPECT_FALSE(result) << "answered before the user did";
  dialog.accept();
  EXPECT_EQ(result, QDialog::Accepted);
  dialog.reject();  // a second close is not a second answer
  EXPECT_EQ(result, QDialog::Accepted);

  prompt.Close();
  QDialog late(&owner);
  std::optional<int> lateResult;
  prompt.Open(late, [&lateResult](int r) { lateResult = r; });
  EXPECT_FALSE(late.isVisible());
  EXPECT_EQ(lateResult, QDialog::Rejected);
}

// A question's detail (what became of a user's file) stands under it in the same box, and both
// show a name that looks like markup as it is.
TEST(PromptTest, AQuestionsDetailIsShownUnderItAsItIs) {
  Testing::App();
  QWidget owner;
  owner.show();
  DesktopPrompt prompt;
  const QString question = "The catalog /tmp/<b>x</b>.nbr could not be read. Save the catalog shown over it?";
  const QString detail = "A copy of it as it was read is kept as <b>x</b>.nbr.bad beside it.";
  std::vector<QString> shown;
  bool drawn = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text().isEmpty() || !label->isVisible()) continue;
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
      shown.push_back(label->text());
      drawn = drawn || Testing::DrawnIn(Testing::Shot(*box, "question-with-detail.png"), *box, *label);
    }
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(prompt.AskYesNoWithDetail(&owner, "Nimbrel", question, detail));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<QString>{detail, question}));
  EXPECT_TRUE(drawn);
}

}  // namespace
}  // namespace NBRClient
