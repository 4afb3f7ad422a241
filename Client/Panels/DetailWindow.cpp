/*
 * Turns each selection event of the storm data manager into a list of label and value rows plus a
 * picture. The constructor connects one handler per event; a handler gathers its rows inside Step,
 * hands them to FillDetailList, which replaces the whole list, and then picks a picture key for
 * SetPicture. A null element returns at once and leaves the pane as it was. Key presses, whether
 * they reach the pane or its list, are passed to the host's Window_KeyDown when one is set.
 */
#include "DetailWindow.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>

#include "Convert.h"
#include "NamedFont.h"
#include "PanelIcons.h"
#include "PlainText.h"
#include "PosTrackSummaryWindow.h"
#include "ReportSummaryWindow.h"
#include "SASummaryWindow.h"
#include "StormTrackingManager.h"
#include "Twips.h"
#include "Util.h"

namespace NBRClient {
namespace {

// Besides the picture's size this is the top edge of the list, which resizeEvent places directly
// below the picture.
constexpr int kIconSize = 720 / kTwipsPerPixel;
constexpr int kLabelWidth = 1000 / kTwipsPerPixel;

QFont PaneFont(bool bold) { return MapKit::NamedFont("Tahoma", 8.25, bold); }

// The pair CR LF is replaced first so that it gives one blank, not two: "a\r\nb" becomes "a b".
// Rows must stay on one line because the list is set to uniform row heights.
QString Flattened(const std::string& text) {
  QString value = QString::fromStdString(text);
  value.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
  return value;
}

}  // namespace

// The host argument is moved into host_, so the body has to read host_ and not host. connections_
// is declared after host_ and is therefore destroyed first, while the pane still holds its share
// of the manager whose events the connections refer to.
DetailWindow::DetailWindow(Host host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
  setObjectName("DetailWindow");
  setWindowTitle("Detail");
  setFont(PaneFont(false));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);

  IconImage = PlainLabel(this);
  IconImage->setObjectName("IconImage");
  IconImage->setScaledContents(true);
  IconImage->setGeometry(0, 0, kIconSize, kIconSize);

  DetailListView = new QTreeWidget(this);
  DetailListView->setObjectName("DetailListView");
  DetailListView->setColumnCount(2);
  DetailListView->setHeaderLabels({"Label", "Value"});
  DetailListView->setRootIsDecorated(false);
  DetailListView->setUniformRowHeights(true);
  DetailListView->setSelectionMode(QAbstractItemView::NoSelection);
  DetailListView->setFocusPolicy(Qt::ClickFocus);
  DetailListView->setFont(PaneFont(false));
  // The value column takes the rest of the pane's width.
  DetailListView->header()->setStretchLastSection(true);
  DetailListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DetailListView->header()->resizeSection(0, kLabelWidth);
  DetailListView->setGeometry(0, kIconSize, 2055 / kTwipsPerPixel, 2295 / kTwipsPerPixel);
  DetailListView->installEventFilter(this);
  resize(2595 / kTwipsPerPixel, 3690 / kTwipsPerPixel);

  // Without a manager the pane is complete but listens to nothing; its list can still be filled by
  // calling FillDetailList or a handler directly.
  if (!host_.StormTracking) return;
  auto& stm = *host_.StormTracking;
  // Generic because the events carry different element types. The handlers capture this, so their
  // connections are kept in the pane itself and must not outlive it.
  const auto listen = [this](auto& event, auto handler) {
    connections_.emplace_back(event, event.Connect(std::move(handler)));
  };
  listen(stm.OnWarningSelected, [this](std::shared_ptr<NBRSTManager::Warning> W) { STM_OnWarningSelected(W); });
  listen(stm.OnWatchSelected, [this](std::shared_ptr<NBRSTManager::Watch> W) { STM_OnWatchSelected(W); });
  listen(stm.OnMDSelected, [this](std::shared_ptr<NBRSTManager::MD> W) { STM_OnMDSelected(W); });
  listen(stm.OnOutlookSelected, [this](std::shared_ptr<NBRSTManager::Outlook> W) { STM_OnOutlookSelected(W); });
  listen(stm.OnMETARSelected, [this](std::shared_ptr<NBRSTManager::METAR> W) { STM_OnMETARSelected(W); });
  listen(stm.OnReportSelected, [this](std::shared_ptr<NBRSTManager::Report> W) { STM_OnReportSelected(W); });
  listen(stm.OnPositionSelected, [this](std::shared_ptr<NBRSTManager::Position> W) { STM_OnPositionSelected(W); });
  listen(stm.OnStormAttributesSelected,
         [this](std::shared_ptr<NBRSTManager::StormAttribute> W) { STM_OnStormAttributesSelected(W); });
}

// ---- The list ----

void DetailWindow::FillDetailList(const std::string& text) {
  Lines lines;
  size_t start = 0;
  // Uses <= so that a start equal to the size is still examined; it finds an empty line, which is
  // skipped. After the last line end is the size and start becomes size + 2, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.empty()) {
      const size_t colon = line.find(':');
      // Splits at the first colon alone and trims nothing: "Time: 12:30" gives the label "Time"
      // and the value " 12:30" with its leading blank.
      if (colon == std::string::npos)
        lines.emplace_back(line, "");
      else
        lines.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    start = end + 2;
  }
  FillDetailList(lines);
}

// Empty lines simply clear the list. The bold font is set before the items go in, so the column
// width measured afterwards takes it into account. The tree owns the items once they are added,
// and clear deletes them on the next fill.
void DetailWindow::FillDetailList(const Lines& lines) {
  DetailListView->clear();
  QList<QTreeWidgetItem*> items;
  for (const auto& [label, value] : lines) {
    auto* item = new QTreeWidgetItem({Flattened(label), Flattened(value)});
    item->setFont(0, PaneFont(true));
    items.append(item);
  }
  DetailListView->addTopLevelItems(items);
  // The label column is at least as wide as designed and always wide enough for its longest
  // label: a cut label ("Longitu...") says nothing.
  DetailListView->resizeColumnToContents(0);
  DetailListView->setColumnWidth(0, std::max(kLabelWidth, DetailListView->columnWidth(0)));
}

// Reads back what is displayed, so line breaks in the original text come out as blanks.
DetailWindow::Lines DetailWindow::Rows() const {
  Lines rows;
  for (int i = 0; i < DetailListView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = DetailListView->topLevelItem(i);
    rows.emplace_back(item->text(0).toStdString(), item->text(1).toStdString());
  }
  return rows;
}

void DetailWindow::SetPicture(const QString& key) {
  if (!HasPanelIcon(key)) return;
  // Changes together with the pixmap and after the icon check, so PictureKey keeps naming the
  // picture on show.
  pictureKey_ = key;
  IconImage->setPixmap(PanelIcon(key).pixmap(kIconSize, kIconSize));
}

// Runs the step at once, so callers can capture their locals by reference. A handler's braced list
// is built in full before it is assigned, so a throw while formatting one value drops all rows of
// that step, while rows from earlier steps stay. Work that must not be lost together belongs in
// separate steps.
void DetailWindow::Step(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    // A step that fails leaves out its own lines; the pane reports nothing.
  }
}

// ---- Frame ----

void DetailWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  IconImage->move((width() - IconImage->width()) / 2, 0);
  // A pane shorter than the picture would give a negative height, so the list shrinks to 0
  // instead.
  DetailListView->setGeometry(0, kIconSize, width(), std::max(0, height() - kIconSize));
}

void DetailWindow::keyPressEvent(QKeyEvent* event) {
  if (host_.Window_KeyDown) host_.Window_KeyDown(event->key(), static_cast<int>(event->modifiers()));
  event->accept();
}

bool DetailWindow::eventFilter(QObject* watched, QEvent* event) {
  // The list takes focus when clicked and would use keys for its own navigation. Returning true
  // after forwarding keeps the press from the list; the cast is valid because the type has been
  // checked.
  if (watched == DetailListView && event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Selection events ----

void DetailWindow::STM_OnWarningSelected(const std::shared_ptr<NBRSTManager::Warning>& W) {
  if (!W) return;
  Lines lines;
  Step([&] {
    lines = {{"Name", "Warning"},
             {"Type", W->WarningTypeString()},
             {"Station", W->Station},
             {"Time Issued", Util::FormatLocalTime(W->TimeIssued)},
             {"Time Expires", Util::FormatLocalTime(W->TimeExpires)},
             {"Direction", Util::FormatDirection(W->Direction)},
             {"Speed", Util::FormatMph(W->Speed)}};
  });
  FillDetailList(lines);
  // The null entry fills index 0 so that the type's number indexes the table directly: 2 gives
  // "SVRWarning". The range check keeps 0 and numbers above 3 away from the table, and the picture
  // then stays unchanged.
  static const char* const pictures[] = {nullptr, "TORWarning", "SVRWarning", "FFWWarning"};
  const auto type = static_cast<int>(W->WarningType);
  if (type >= 1 && type <= 3) SetPicture(pictures[type]);
}

void DetailWindow::STM_OnWatchSelected(const std::shared_ptr<NBRSTManager::Watch>& W) {
  if (!W) return;
  Lines lines;
  Step([&] {
    lines = {{"Name", "Watch"},
             {"Type", W->WatchTypeString()},
             {"ID", W->ID},
             {"Time Issued", Util::FormatLocalDateTime(W->TimeIssued)},
             {"Time Expires", Util::FormatLocalDateTime(W->TimeExpires)}};
  });
  FillDetailList(lines);
  static const char* const pictures[] = {nullptr, "TORWatch", "SVRWatch", "FFWWatch"};
  const auto type = static_cast<int>(W->WatchType);
  if (type >= 1 && type <= 3) SetPicture(pictures[type]);
}

void DetailWindow::STM_OnMDSelected(const std::shared_ptr<NBRSTManager::MD>& W) {
  if (!W) return;
  Lines lines;
  Step([&] {
    lines = {{"Name", "Mesoscale Discussion"},
             {"Type", W->MDTypeString()},
             {"Time Issued", Util::FormatLocalTime(W->TimeIssued)},
             {"Time Expires", Util::FormatLocalTime(W->TimeExpires)}};
  });
  FillDetailList(lines);
  // Set outside the step, so the picture changes even if building the rows failed and the list is
  // empty.
  SetPicture("MD");
}

void DetailWindow::STM_OnOutlookSelected(const std::shared_ptr<NBRSTManager::Outlook>& W) {
  if (!W) return;
  Lines lines;
  Step([&] {
    lines = {{"Name", "Convective Outlook"},
             {"Day", std::to_string(W->Day)},
             {"Type", W->OutlookTypeString()},
             {"Time Issued", Util::FormatLocalDateTime(W->TimeIssued)},
             {"Time Expires", Util::FormatLocalDateTime(W->TimeExpires)}};
  });
  FillDetailList(lines);
  SetPicture("Outlook");
}

// The pressure test is for anything below 0, so every negative reading leaves the value blank, not
// just -1.
void DetailWindow::STM_OnMETARSelected(const std::shared_ptr<NBRSTManager::METAR>& W) {
  if (!W) return;
  Lines lines;
  Step([&] {
    // A pressure the feed did not give (-1) is left empty.
    lines = {{"Name", "Surface Obs"},
             {"Station", W->Station},
             {"Sky", W->SkyString()},
             {"Wind Dir", Util::FormatDirection(W->WindDirection)},
             {"Wind Speed", Util::FormatKnots(W->WindSpeed)},
             {"Temp", Util::FormatTemperature(W->Temperature)},
             {"Dew", Util::FormatTemperature(W->Dewpoint)},
             {"Pres", W->Pressure < 0 ? std::string() : Platform::FromDouble(W->Pressure) + "mb"},
             {"Weather", W->WeatherString()}};
  });
  FillDetailList(lines);
  SetPicture("METAR");
}

void DetailWindow::STM_OnReportSelected(const std::shared_ptr<NBRSTManager::Report>& W) {
  if (!W) return;
  Lines lines;
  // Name and type form their own step, so they are still listed when the scale, the time
  // conversion or another value below throws.
  Step([&] { lines = {{"Name", "Storm Report"}, {"Type", W->ReportType}}; });
  Step([&] {
    Lines rest = {{"Scale", ReportSummaryWindow::ScaleText(*W)},
                  {"Time", Util::FormatLocalTime(Platform::ToDate(W->ReportTime))},
                  {"Location", W->Location},
                  {"County", W->County + ", " + W->State},
                  {"Comments", W->Comment},
                  {"Latitude", Platform::FromDouble(W->Latitude)},
                  {"Longitude", Platform::FromDouble(W->Longitude)}};
    // Appended only once rest is complete, so a failure adds none of these rows rather than some
    // of them.
    lines.insert(lines.end(), rest.begin(), rest.end());
  });
  FillDetailList(lines);
  SetPicture("Report");
}

void DetailWindow::STM_OnPositionSelected(const std::shared_ptr<NBRSTManager::Position>& W) {
  if (!W) return;
  Lines lines;
  Step([&] {
    // A direction of -1 marks a fixed station: it is listed as "Home" with an empty direction
    // instead of a formatted -1.
    const bool home = W->Direction == -1;
    lines = {{"Callsign", W->Label},
             {"Location", home ? "Home" : "Mobile"},
             {"Comment", W->Comment},
             {"Last Report", Util::FormatTimePast(W->ReportDate)},
             {"Latitude", Util::FormatLatitude(W->Latitude)},
             {"Longitue", Util::FormatLongitude(W->Longitude)},
             {"Direction", home ? std::string() : Util::FormatDirection(W->Direction)}};
  });
  FillDetailList(lines);
  // -1 selects the custom picture, 0 to 24 the matching numbered icon, and anything else falls
  // back to "Icon0"; 30, for example, shows "Icon0".
  SetPicture(W->Icon == -1 ? QStringLiteral("Custom")
                           : W->Icon >= 0 && W->Icon <= 24 ? PosTrackSummaryWindow::IconKey(W->Icon)
                                                           : QStringLiteral("Icon0"));
}

void DetailWindow::STM_OnStormAttributesSelected(const std::shared_ptr<NBRSTManager::StormAttribute>& W) {
  if (!W) return;
  Lines lines;
  // Declared outside the steps because the picture is chosen from them at the end; if their step
  // fails early they stay empty and count as no feature.
  std::string meso, tvs;
  Step([&] {
    lines = {{"Name", "Storm Cell"},
             {"Station", W->Station},
             {"Cell ID", W->ID},
             {"Latitude", Util::FormatLatitude(W->Latitude)},
             {"Longitude", Util::FormatLongitude(W->Longitude)},
             {"Direction", Util::FormatDirection(W->Direction)},
             {"Speed", Util::FormatMph(W->Speed)},
             {"dBZ", std::to_string(W->DBZ)}};
  });
  Step([&] {
    meso = SASummaryWindow::MesoFeature(*W);
    lines.emplace_back("MESO", meso);
  });
  Step([&] {
    // One detection with the feature "TVS" is enough. Without one the row is still added, with an
    // empty value.
    for (const auto& detection : *W->TVSCollection())
      if (detection->Feature == "TVS") tvs = "TVS";
    lines.emplace_back("TVS", tvs);
  });
  Step([&] {
    Lines values = {{"POSH", std::to_string(W->POSH) + " %"},
                    {"POH", std::to_string(W->POH) + " %"},
                    {"Hail Size", Util::FormatInches(W->HailSize)},
                    {"VIL", std::to_string(W->VIL)},
                    {"Tops", Util::FormatFeet(W->CellTops)}};
    lines.insert(lines.end(), values.begin(), values.end());
  });
  Step([&] {
    // This return leaves the lambda, not the handler: without an active GPS the Range row is left
    // out and the list is still filled. Both callbacks are tested before they are called, since
    // either may be unset.
    if (!host_.GPSActivateChecked || !host_.GPSActivateChecked() || !host_.GPS) return;
    const SummaryWindow::GPSFix fix = host_.GPS();
    lines.emplace_back("Range", Util::FormatMiles(Util::GetRange(fix.latitude, fix.longitude, W->Latitude, W->Longitude)));
  });
  FillDetailList(lines);
  // The later test wins, so a TVS outranks a mesocyclone: "3D SHR" alone gives "Meso", "3D SHR"
  // with a TVS gives "TVS", and a cell with neither keeps "SA".
  QString picture = "SA";
  if (meso == "MESO" || meso == "3D SHR") picture = "Meso";
  if (!tvs.empty()) picture = "TVS";
  SetPicture(picture);
}

}  // namespace NBRClient
