#include "Prompt.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QDialog>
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

}  // namespace
}  // namespace NBRClient
