/*
 * Lists the map manager's custom layers with a tick for each and lets the user add, edit, remove
 * and switch them. Changes go straight into the live LayerCollection, so Cancel merely closes the
 * dialog and does not take them back. Apply saves the collection to the custom layers file and
 * then has the rest of the client catch up through the host's callbacks. Titles lost by renaming
 * or removal gather in gone_ until Apply hands them on for deletion. Rows and collection share
 * positions counted from 1, so the list is refilled after layers are added, edited or removed.
 */
#include "CustomLayersForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "CustomLayersAgreement.h"
#include "Error.h"
#include "MapManager.h"
#include "PageLayout.h"
#include "Prompt.h"

namespace NBRClient {

namespace {

// The small "Layer" picture of a row: three stacked sheets.
QIcon LayerIcon() {
  QPixmap picture(16, 16);
  // A new pixmap has undefined content, so it is cleared before painting.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fills[] = {QColor(120, 170, 90), QColor(90, 140, 210), QColor(240, 200, 80)};
  for (int i = 0; i < 3; ++i) {
    // The sheets are centred at 10, 6.5 and 3, painted from the bottom up so that each overlaps
    // the one before. With 3 pixels either way they span 0 to 13 and fit the 16 pixel picture.
    const double y = 10 - i * 3.5;
    p.setPen(QColor(60, 60, 60));
    p.setBrush(fills[i]);
    p.drawPolygon(QPolygonF({QPointF(1, y), QPointF(8, y - 3), QPointF(15, y), QPointF(8, y + 3)}));
  }
  return QIcon(picture);
}

}  // namespace

CustomLayersForm::CustomLayersForm(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
  // Tested before Build, since RefreshList reads the map manager at once. The callbacks are
  // optional and are tested where Apply uses them.
  if (!host_.MapManager || !host_.Config || !host_.Prompt)
    Platform::Raise(Platform::ObjectNotSet, "CustomLayersForm", "The dialog needs the map manager, the configuration and a prompt");
  Build();
  RefreshList();
}

CustomLayersForm::~CustomLayersForm() = default;

void CustomLayersForm::Build() {
  setObjectName("CustomLayersForm");
  setWindowTitle("Custom Layers");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedWidth(400);
  auto* layout = new QVBoxLayout(this);
  auto* explanation = PageLayout::Named<QLabel>(
      "NameLabel(1)", "Custom layers are the geographic vector graphics displayed over top of background maps.");
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  layout->addWidget(PageLayout::Named<QLabel>("NameLabel(0)", "Select Layer:"));

  rows_ = new CheckedList({"LayerList", "ModifyButton", "AddButton", "RemoveButton"}, LayerIcon());
  layout->addWidget(rows_);
  rows_->OnTick = [this](int position, bool ticked) { LayerList_ItemCheck(position, ticked); };
  rows_->OnAdd = [this] { AddButton_Click(); };
  rows_->OnModify = [this] { ModifyButton_Click(); };
  rows_->OnRemove = [this] { RemoveButton_Click(); };

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = PageLayout::Named<QPushButton>("OKButton", "&OK");
  ok_->setDefault(true);
  cancel_ = PageLayout::Named<QPushButton>("CancelButton", "&Cancel");
  apply_ = PageLayout::Named<QPushButton>("ApplyButton", "&Apply");
  for (QPushButton* b : {ok_, cancel_, apply_}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] {
    // A failed save keeps the dialog open, so that the user can try again or cancel.
    if (Apply()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
}

void CustomLayersForm::RefreshList() { rows_->Fill(host_.MapManager->LayerCollection().get(), &NBRMap::Layer::Title); }

// The tick changes the live layer at once; the file and the host's callbacks wait for Apply.
void CustomLayersForm::LayerList_ItemCheck(int position, bool ticked) {
  try {
    host_.MapManager->LayerCollection()->Item(position)->IsActive = ticked;
  } catch (...) {
    ReportCaught("CustomLayersForm:LayerList_ItemCheck");
  }
}

bool CustomLayersForm::Edit(int position) {
  // The host's fields are filled by position: layers, prompt, program folder. Passing the live
  // collection and the layer out of it lets the editor tell the layer's own title from those of
  // others.
  CustomLayersConfigForm editor({host_.MapManager->LayerCollection(), host_.Prompt, host_.MapManager->AppPath()}, this);
  editor.LoadLayer(host_.MapManager->LayerCollection()->Item(position));
  return host_.Prompt->ShowModal(editor) == QDialog::Accepted;
}

// gone_ holds a title once however often it is lost. A layer without a title leaves no name to
// delete.
void CustomLayersForm::Forget(const std::string& title) {
  if (!title.empty()) gone_.insert(title);
}

void CustomLayersForm::AddButton_Click() {
  try {
    auto& layers = *host_.MapManager->LayerCollection();
    // The layer joins the collection before it is edited, because Edit finds its layer by
    // position.
    const auto added = layers.Add(std::make_shared<NBRMap::Layer>());
    added->IsActive = true;
    RefreshList();
    // The new layer is the last one and positions start at 1, so the count is its position: after
    // three layers it is number 4.
    Edit(layers.Count());
    // One test covers a cancelled edit, which leaves the new layer's fields blank, and an OK
    // without title or file. The layer is removed by identity, not by position.
    if (added->Title.empty() || added->Filepath.empty()) RemoveItem(layers, added);
    RefreshList();
  } catch (...) {
    ReportCaught("CustomLayersForm:AddButton_Click");
  }
}

void CustomLayersForm::ModifyButton_Click() {
  try {
    const int position = rows_->SelectedPosition();
    // Position 0 means that no row is selected.
    if (position == 0) return;
    const auto layer = host_.MapManager->LayerCollection()->Item(position);
    // Has to be a copy, as the editor writes the new title into this same layer.
    const std::string before = layer->Title;
    Edit(position);
    // Renaming "Roads" to "Streets" puts "Roads" into gone_. A cancelled edit leaves the titles
    // equal and records nothing.
    if (layer->Title != before) Forget(before);
    RefreshList();
  } catch (...) {
    ReportCaught("CustomLayersForm:ModifyButton_Click");
  }
}

void CustomLayersForm::RemoveButton_Click() {
  try {
    const int position = rows_->SelectedPosition();
    if (position == 0) return;
    auto& layers = *host_.MapManager->LayerCollection();
    // The title must be read before Remove, which takes the layer out of this position.
    Forget(layers.Item(position)->Title);
    layers.Remove(position);
    RefreshList();
  } catch (...) {
    ReportCaught("CustomLayersForm:RemoveButton_Click");
  }
}

// Runs in three stages: save, repopulate, then delete and redraw. Only the first can make it
// return false; errors in the later ones are reported and the saved file stands.
bool CustomLayersForm::Apply() {
  try {
    // Answered No, the change stays for the session and the file as it is.
    if (MayWriteCustomLayers(host_.Prompt, this, windowTitle(), *host_.MapManager, "are not listed here",
                             "saving the changes made here writes") &&
        !SaveToldIn(*host_.Prompt, this, windowTitle(), [&] {
          // Runs only when writing was allowed. If the save fails, Apply returns before gone_ is
          // touched, so the lost titles are still there for the next attempt.
          return host_.MapManager->SaveCustomLayers(host_.Config->CustomLayersFile());
        }))
      return false;
  } catch (...) {
    // The file is replaced only by a complete save, so the old one stays.
    const Platform::Error error = Platform::AsError(std::current_exception(), "CustomLayersForm:Apply");
    ReportError("CustomLayersForm:Apply", error);
    host_.Prompt->ShowError(this, windowTitle(), QString::fromStdString(error.Description()));
    return false;
  }
  // Has its own try block, so that a failure to repopulate does not hold up the deletions below.
  try {
    if (host_.PopulateLayers) host_.PopulateLayers();
  } catch (...) {
    ReportCaught("CustomLayersForm:Apply");
  }
  try {
    // A title a layer carries again (removed, then added anew) stays drawn.
    for (const auto& layer : *host_.MapManager->LayerCollection()) gone_.erase(layer->Title);
    if (host_.DeleteCustomLayer)
      for (const std::string& title : gone_) host_.DeleteCustomLayer(title);
    // Reached only when the deletions raised nothing. After an error the set is kept, and the next
    // Apply hands the titles over again.
    gone_.clear();
    if (host_.RefreshCustomLayers) host_.RefreshCustomLayers();
  } catch (...) {
    ReportCaught("CustomLayersForm:Apply");
  }
  return true;
}

}  // namespace NBRClient
