// The named controls the settings pages are built from.
#include "PageLayout.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <vector>

#include "WindowServices/tests/QtApp.h"

namespace NBRClient {
namespace {

// Every label that built the document it reads markup into (a plain label holds no child
// object), seen application-wide so that the moments inside a label's construction count too.
class MarkupWatch : public QObject {
 public:
  MarkupWatch() { qApp->installEventFilter(this); }
  ~MarkupWatch() override { qApp->removeEventFilter(this); }
  std::vector<QString> readers;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded && qobject_cast<QLabel*>(watched)) readers.push_back(watched->objectName());
    return false;
  }
};

TEST(PageLayoutTest, LabelsAreMadePlainBeforeTheirTextArrives) {
  Testing::App();
  QWidget page;
  const QString markup = "<b>Home</b><img src=\"/etc/hostname\">";
  MarkupWatch watch;
  std::unique_ptr<QLabel> alone(PageLayout::Named<QLabel>("Alone", markup));
  QLabel* placed = PageLayout::Named<QLabel>("Placed", markup, &page);
  QLabel* empty = PageLayout::Named<QLabel>("Empty", &page);
  EXPECT_TRUE(watch.readers.empty()) << watch.readers.front().toStdString();
  for (QLabel* label : {alone.get(), placed, empty}) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(alone->text(), markup);
  EXPECT_EQ(alone->objectName(), "Alone");
  EXPECT_EQ(alone->parent(), nullptr);
  EXPECT_EQ(placed->text(), markup);
  EXPECT_EQ(placed->parent(), &page);
  EXPECT_TRUE(empty->text().isEmpty());
  EXPECT_EQ(empty->parent(), &page);
}

}  // namespace
}  // namespace NBRClient
