/*
 * Shows a city file as a three-column list with a hidden notice label below it. The constructor
 * builds both widgets and then loads the file, which adds a row for each complete city and shows
 * the notice when something is missing. Double-clicking hides the window rather than destroying
 * it, so the rows remain for the caller to read.
 */
#include "CityWindow.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "ClientContext.h"
#include "Error.h"
#include "PlainText.h"
#include "Xml.h"

namespace NBRClient {

CityWindow::CityWindow(const std::filesystem::path& cityFile, QWidget* parent) : QDialog(parent) {
  setObjectName("CityWindow");
  setWindowTitle("City Picker");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(263, 261);  // 3945 x 3915 twips
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  CityList = new QTreeWidget(this);
  CityList->setObjectName("CityList");
  CityList->setRootIsDecorated(false);
  CityList->setHeaderLabels({"City", "Latitude", "Longitude"});
  // These widths last until the first resize event, which gives the three columns equal widths.
  CityList->setColumnWidth(0, 144);
  CityList->setColumnWidth(1, 72);
  CityList->setColumnWidth(2, 72);
  layout->addWidget(CityList);
  notice_ = PlainLabel(this);
  notice_->setWordWrap(true);
  notice_->hide();
  layout->addWidget(notice_);
  connect(CityList, &QTreeWidget::itemDoubleClicked, this, [this] { hide(); });
  // Comes last because loading fills CityList and may show notice_; both must exist by then.
  Load(cityFile);
}

// A missing or unreadable list, and cities without a name or position, are reported in the
// window and on the console; the cities that are complete are still offered.
void CityWindow::Load(const std::filesystem::path& cityFile) {
  const Platform::XmlDocument doc = Platform::XmlDocument::LoadFile(cityFile);
  if (!doc.HasRoot()) {
    notice_->setText("The city list could not be read.");
    notice_->show();
    ReportError("CityWindow:Form_Load",
                Platform::Error(53, "CityWindow:Form_Load",
                                "The city list could not be read: " + cityFile.string() + " (" + doc.Problem() + ")"));
    return;
  }
  int skipped = 0;
  for (const Platform::XmlNode& city : doc.Root().ChildElements("city")) {
    const auto title = city.Attribute("title");
    const auto latitude = city.Attribute("latitude");
    const auto longitude = city.Attribute("longitude");
    if (!title || !latitude || !longitude) {
      ++skipped;
      continue;
    }
    // Passing the list as parent appends the row and gives the list ownership of it.
    auto* row = new QTreeWidgetItem(CityList);
    row->setText(0, QString::fromStdString(*title));
    row->setText(1, QString::fromStdString(*latitude));
    row->setText(2, QString::fromStdString(*longitude));
  }
  if (skipped > 0) {
    notice_->setText(QString("%1 entries of the city list lack a name or position.").arg(skipped));
    notice_->show();
  }
}

void CityWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Each column gets a third of the visible width less 22 pixels, but at least 20: a viewport of
  // 240 gives 80 - 22 = 58, and one of 90 gives 8, raised to 20.
  const int third = std::max(20, CityList->viewport()->width() / 3 - 22);
  for (int column = 0; column < 3; ++column) CityList->setColumnWidth(column, third);
}

}  // namespace NBRClient
