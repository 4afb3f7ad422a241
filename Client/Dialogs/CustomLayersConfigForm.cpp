/*
 * Edits one custom layer in a modal dialog. The constructor builds the widgets, LoadLayer binds a
 * layer and copies its fields into the boxes, and the layer stays untouched until OK.
 * OKButton_Click passes the title and the path through TitleRefusal and FileRefusal, and writes
 * the boxes back once neither objects. The bound layer is shared with the caller, which therefore
 * sees the new values in its own object after the dialog closes. The detected format is display
 * only: it follows the file box and is not stored.
 */
#include "CustomLayersConfigForm.h"

#include <filesystem>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClientContext.h"
#include "Error.h"
#include "GdalSupport.h"
#include "MainServices/LayerList.h"
#include "PageLayout.h"
#include "Paths.h"
#include "Prompt.h"
#include "SettingsInput.h"
#include "Util.h"

namespace NBRClient {

// The parameter has been moved from by the time the body runs, so the test reads host_. Refusals,
// warnings and the file picker all go through the prompt, which is why its absence ends the
// construction.
CustomLayersConfigForm::CustomLayersConfigForm(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
  if (!host_.Prompt) Platform::Raise(Platform::ObjectNotSet, "CustomLayersConfigForm", "The dialog needs a prompt");
  Build();
}

CustomLayersConfigForm::~CustomLayersConfigForm() = default;

void CustomLayersConfigForm::Build() {
  setObjectName("CustomLayersConfigForm");
  setWindowTitle("Layer Settings");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedWidth(400);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  title_ = PageLayout::Named<QLineEdit>("TitleText");
  form->addRow(PageLayout::Named<QLabel>("NameLabel(1)", "Title:"), title_);
  auto* hint = PageLayout::Named<QLabel>(
      "Label1", "Supported Formats: BIL, BMP, DGN, DXF, EOO, JPG, MIF, SHP, TAB, TIFF, Tiger/LINE (.RTQ, .RT2, .RTZ, .RTC2)");
  hint->setWordWrap(true);
  QFont small = hint->font();
  // Scaled from the font in use, so the hint stays smaller in proportion on any setup: 8.25 points
  // become 6.75, and 11 become 9.
  small.setPointSizeF(small.pointSizeF() * 6.75 / 8.25);
  hint->setFont(small);
  form->addRow(hint);
  file_ = PageLayout::Named<QLineEdit>("FileText");
  fileButton_ = PageLayout::Named<QPushButton>("FileButton", "...");
  form->addRow(PageLayout::Named<QLabel>("NameLabel(0)", "Filepath:"), PageLayout::WithPicker(file_, fileButton_));
  auto* detected = PageLayout::Named<QLabel>("Label2", "Detected Format:");
  format_ = PageLayout::Named<QLabel>("GISFormat", "(unknown)");
  for (QLabel* purple : {detected, format_}) purple->setStyleSheet("color: #800080;");
  form->addRow(detected, format_);
  minZoom_ = PageLayout::Named<QLineEdit>("MinZoomText");
  maxZoom_ = PageLayout::Named<QLineEdit>("MaxZoomText");
  auto* zooms = new QWidget;
  auto* zoomRow = new QHBoxLayout(zooms);
  zoomRow->setContentsMargins(0, 0, 0, 0);
  zoomRow->addWidget(minZoom_, 1);
  zoomRow->addWidget(PageLayout::Named<QLabel>("NameLabel(3)", "Max Zoom:"));
  zoomRow->addWidget(maxZoom_, 1);
  form->addRow(PageLayout::Named<QLabel>("NameLabel(2)", "Min Zoom:"), zooms);
  query_ = PageLayout::Named<QLineEdit>("QueryText");
  form->addRow(PageLayout::Named<QLabel>("NameLabel(4)", "Query:"), query_);
  render_ = PageLayout::Named<QLineEdit>("RenderText");
  form->addRow(PageLayout::Named<QLabel>("NameLabel(5)", "Render:"), render_);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = PageLayout::Named<QPushButton>("OKButton", "&OK");
  ok_->setDefault(true);
  cancel_ = PageLayout::Named<QPushButton>("CancelButton", "&Cancel");
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  // Fires for typing and for setText alike, so a picked file updates the label without further
  // code.
  connect(file_, &QLineEdit::textChanged, this, [this](const QString& path) { format_->setText(FormatName(path)); });
  connect(fileButton_, &QPushButton::clicked, this, [this] { FileButton_Click(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OKButton_Click(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Judges by the name alone and never opens the file. For "roads.shp" the last token is "shp",
// upper-cased to "SHP", which gives "ESRI Shapefile (*.SHP)".
QString CustomLayersConfigForm::FormatName(const QString& path) {
  const QString extension =
      QString::fromStdString(Util::GetLastToken(path.toStdString(), ".")).toUpper();
  // The comparison below is for the whole extension, so each spelling needs its own row, as JPG
  // and JPEG have.
  static const std::pair<const char*, const char*> kFormats[] = {
      {"BIL", "ESRI Band Interleaved By Line (*.BIL)"},
      {"BMP", "Windows Bitmap Image (*.BMP)"},
      {"DGN", "Bently MicroStation DGN (*.DGN)"},
      {"DXF", "AutoDesk Interchange File (*.DXF)"},
      {"E00", "ESRI ArcInfo Export (*.E00)"},
      {"JPG", "JPEG Image (*.JPG/*.JPEG)"},
      {"JPEG", "JPEG Image (*.JPG/*.JPEG)"},
      {"MIF", "MapInfo Interchange Format (*.MIF)"},
      {"SHP", "ESRI Shapefile (*.SHP)"},
      {"TAB", "MapInfo TAB (*.TAB)"},
      {"TIFF", "TIFF/GeoTIFF Image (*.TIF/*.TIFF)"},
      {"TIF", "TIFF/GeoTIFF Image (*.TIF/*.TIFF)"},
      {"RTQ", "Tiger/LINE (*.RTQ, *.RT2, *.RTZ, *.RTC2)"},
      {"RT2", "Tiger/LINE (*.RTQ, *.RT2, *.RTZ, *.RTC2)"},
      {"RTZ", "Tiger/LINE (*.RTQ, *.RT2, *.RTZ, *.RTC2)"},
      {"RTC2", "Tiger/LINE (*.RTQ, *.RT2, *.RTZ, *.RTC2)"},
  };
  for (const auto& [name, text] : kFormats)
    if (extension == name) return text;
  return "(unknown)";
}

// With a null layer the boxes stay as they are and the dialog is unbound; OK then just closes it.
void CustomLayersConfigForm::LoadLayer(std::shared_ptr<NBRMap::Layer> layer) {
  layer_ = std::move(layer);
  if (!layer_) return;
  title_->setText(QString::fromStdString(layer_->Title));
  file_->setText(QString::fromStdString(layer_->Filepath));
  // setText emits nothing when the text does not change, so the label is set outright instead of
  // being left to the signal.
  format_->setText(FormatName(file_->text()));
  minZoom_->setText(SettingsInput::FromNumber(layer_->MinZoom));
  maxZoom_->setText(SettingsInput::FromNumber(layer_->MaxZoom));
  query_->setText(QString::fromStdString(layer_->Query));
  render_->setText(QString::fromStdString(layer_->Render));
}

void CustomLayersConfigForm::FileButton_Click() {
  // Qt does not support exceptions that leave a slot, so they are caught and reported here.
  try {
    // A cancelled picker gives no value and the box keeps its text. The path is not checked until
    // OK.
    if (const auto picked = host_.Prompt->OpenFileName(this, FileDialogFilter("All Files (*.*)|*.*"))) file_->setText(*picked);
  } catch (...) {
    ReportCaught("CustomLayersConfigForm:FileButton_Click");
  }
}

QString CustomLayersConfigForm::TitleRefusal(const QString& title) const {
  if (LayerList::IsReservedTitle(title.toStdString()))
    return "\"" + title + "\" is the name of a built-in layer. Please choose another title.";
  // An empty title is not compared, so untitled layers do not clash with each other.
  // CustomLayersForm drops a newly added layer that comes back without a title.
  if (host_.Layers && !title.isEmpty()) {
    for (const auto& other : *host_.Layers) {
      // The bound layer is recognised by pointer, which lets it keep its own title. This needs
      // LoadLayer to be given the very object that is in the collection, not a copy.
      if (other == layer_) continue;
      // Case is ignored: with a layer "Roads" in the list, "ROADS" is refused for another one.
      if (QString::fromStdString(other->Title).compare(title, Qt::CaseInsensitive) == 0)
        return "A layer titled \"" + title + "\" already exists. Please choose another title.";
    }
  }
  return {};
}

// The remote check comes before the file system is asked, so a path it refuses never reaches the
// status call.
QString CustomLayersConfigForm::FileRefusal(const std::string& path) {
  const std::string local = Platform::NormalizeSeparators(path);
  // GIS would otherwise read from the network, archives or devices.
  try {
    // The text of the exception becomes the refusal the user reads.
    MapKit::CheckNotRemote(local);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  std::error_code ec;
  // With an error code the call reports trouble instead of throwing. A missing file or a failed
  // lookup counts as not existing and gives no refusal, while an existing folder is refused. Links
  // are followed, so a link to a regular file passes.
  const auto status = std::filesystem::status(local, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return "\"" + QString::fromStdString(path) + "\" is not a file.";
  return {};
}

void CustomLayersConfigForm::OKButton_Click() {
  try {
    // Nothing is bound, so there is nothing to check or write.
    if (!layer_) {
      accept();
      return;
    }
    const QString refusal = TitleRefusal(title_->text());
    if (!refusal.isEmpty()) {
      // After a refusal the dialog stays open with the cursor in the box at fault, and the layer
      // has not been touched.
      host_.Prompt->ShowError(this, windowTitle(), refusal);
      title_->setFocus();
      return;
    }
    const std::string path = file_->text().toStdString();
    // An empty path skips the file checks and is stored as it is.
    if (!path.empty()) {
      const QString refusal = FileRefusal(path);
      if (!refusal.isEmpty()) {
        host_.Prompt->ShowError(this, windowTitle(), refusal);
        file_->setFocus();
        return;
      }
      // A layer whose file has gone stays in the list, so that it can be renamed or removed.
      std::error_code ec;
      // This is a warning and not a refusal, so the code goes on to save. A relative name such as
      // "roads.shp" is looked up in the program folder. A lookup that fails also counts as
      // missing.
      if (!std::filesystem::exists(Platform::FileInFolder(host_.ProgramFolder, path), ec))
        host_.Prompt->Warn(this, windowTitle(),
                           "The file \"" + file_->text() + "\" does not exist. The layer shows nothing until it is there.");
    }
    // Writing starts here, after the last refusal, so that a refused OK leaves no half-changed
    // layer. A zoom text that yields no number leaves the old value: a minimum of 5 stays 5, and
    // the other fields are still written.
    if (const auto min = SettingsInput::ReadNumber(minZoom_->text())) layer_->MinZoom = *min;
    if (const auto max = SettingsInput::ReadNumber(maxZoom_->text())) layer_->MaxZoom = *max;
    layer_->Title = title_->text().toStdString();
    layer_->Filepath = path;
    layer_->Query = query_->text().toStdString();
    layer_->Render = render_->text().toStdString();
    accept();
  } catch (...) {
    // accept is the last step of the try block, so an error before it leaves the dialog open with
    // the user's texts.
    ReportCaught("CustomLayersConfigForm:OKButton_Click");
  }
}

}  // namespace NBRClient
