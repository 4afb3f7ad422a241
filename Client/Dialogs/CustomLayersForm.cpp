#include "CustomLayersForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClientContext.h"
#include "ConfigurationManager.h"
#include "Error.h"
#include "MapManager.h"
#include "PageLayout.h"
#include "Prompt.h"

namespace NBRClient {

namespace {

constexpr int kTwipsPerPixel = 15;

// The small "Layer" picture of a row: three stacked sheets.
QIcon LayerIcon() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fills[] = {QColor(120, 170, 90), QColor(90, 140, 210), QColor(240, 200, 80)};
  for (int i = 0; i < 3; ++i) {
    const double y = 10 - i * 3.5;
    p.setPen(QColor(60, 60, 60));
    p.setBrush(fills[i]);
    p.drawPolygon(QPolygonF({QPointF(1, y), QPointF(8, y - 3), QPointF(15, y), QPointF(8, y + 3)}));
  }
  return QIcon(picture);
}

}  // namespace

CustomLayersForm::CustomLayersForm(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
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

  list_ = PageLayout::Named<QTreeWidget>("LayerList");
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"Description"});
  list_->setMinimumHeight(150);
  layout->addWidget(list_);
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) { LayerList_ItemCheck(row); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { ModifyButton_Click(); });

  auto* edits = new QHBoxLayout;
  modify_ = PageLayout::Named<QPushButton>("ModifyButton", "Modify");
  add_ = PageLayout::Named<QPushButton>("AddButton", "Add");
  remove_ = PageLayout::Named<QPushButton>("RemoveButton", "Remove");
  edits->addWidget(modify_);
  edits->addStretch();
  edits->addWidget(add_);
  edits->addWidget(remove_);
  layout->addLayout(edits);
  connect(add_, &QPushButton::clicked, this, [this] { AddButton_Click(); });
  connect(modify_, &QPushButton::clicked, this, [this] { ModifyButton_Click(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveButton_Click(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = PageLayout::Named<QPushButton>("OKButton", "&OK");
  ok_->setDefault(true);
  cancel_ = PageLayout::Named<QPushButton>("CancelButton", "&Cancel");
  apply_ = PageLayout::Named<QPushButton>("ApplyButton", "&Apply");
  for (QPushButton* b : {ok_, cancel_, apply_}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
}

void CustomLayersForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  list_->setColumnWidth(0, std::max(40, list_->width() - 330 / kTwipsPerPixel));
}

void CustomLayersForm::RefreshList() {
  {
    const QSignalBlocker quiet(list_);
    list_->clear();
    static const QIcon icon = LayerIcon();
    const auto& layers = host_.MapManager->LayerCollection();
    const std::int32_t count = layers ? layers->Count() : 0;
    for (std::int32_t i = 1; i <= count; ++i) {
      const auto& layer = layers->Item(i);
      auto* row = new QTreeWidgetItem(list_, QStringList{QString::fromStdString(layer->Title)});
      row->setIcon(0, icon);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(0, layer->IsActive ? Qt::Checked : Qt::Unchecked);
    }
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  }
  UpdateButtons();
}

int CustomLayersForm::SelectedPosition() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return 0;
  return list_->indexOfTopLevelItem(selected.front()) + 1;
}

void CustomLayersForm::UpdateButtons() {
  const bool chosen = SelectedPosition() > 0;
  modify_->setEnabled(chosen);
  remove_->setEnabled(chosen);
}

void CustomLayersForm::LayerList_ItemCheck(QTreeWidgetItem* row) {
  try {
    const int position = list_->indexOfTopLevelItem(row) + 1;
    host_.MapManager->LayerCollection()->Item(position)->IsActive = row->checkState(0) == Qt::Checked;
  } catch (...) {
    ReportCaught("CustomLayersForm:LayerList_ItemCheck");
  }
}

bool CustomLayersForm::Edit(int position) {
  CustomLayersConfigForm editor({host_.MapManager->LayerCollection(), host_.Prompt}, this);
  editor.LoadLayer(host_.MapManager->LayerCollection()->Item(position));
  return host_.Prompt->ShowModal(editor) == QDialog::Accepted;
}

void CustomLayersForm::Forget(const std::string& title) {
  if (!title.empty()) gone_.insert(title);
}

void CustomLayersForm::AddButton_Click() {
  try {
    auto& layers = *host_.MapManager->LayerCollection();
    const auto added = layers.Add(std::make_shared<NBRMap::Layer>());
    added->IsActive = true;
    RefreshList();
    Edit(layers.Count());
    if (added->Title.empty() || added->Filepath.empty()) {
      for (std::int32_t i = layers.Count(); i >= 1; --i)
        if (layers.Item(i) == added) {
          layers.Remove(i);
          break;
        }
    }
    RefreshList();
  } catch (...) {
    ReportCaught("CustomLayersForm:AddButton_Click");
  }
}

void CustomLayersForm::ModifyButton_Click() {
  try {
    const int position = SelectedPosition();
    if (position == 0) return;
    const auto layer = host_.MapManager->LayerCollection()->Item(position);
    const std::string before = layer->Title;
    Edit(position);
    if (layer->Title != before) Forget(before);
    RefreshList();
  } catch (...) {
    ReportCaught("CustomLayersForm:ModifyButton_Click");
  }
}

void CustomLayersForm::RemoveButton_Click() {
  try {
    const int position = SelectedPosition();
    if (position == 0) return;
    auto& layers = *host_.MapManager->LayerCollection();
    Forget(layers.Item(position)->Title);
    layers.Remove(position);
    RefreshList();
  } catch (...) {
    ReportCaught("CustomLayersForm:RemoveButton_Click");
  }
}

bool CustomLayersForm::Apply() {
  try {
    host_.MapManager->SaveCustomLayers(host_.Config->LayerConfig->Filepath);
  } catch (...) {
    // The file is replaced only by a complete save, so the old one stays.
    const Platform::Error error = Platform::AsError(std::current_exception(), "CustomLayersForm:Apply");
    ReportError("CustomLayersForm:Apply", error);
    host_.Prompt->ShowError(this, windowTitle(), QString::fromStdString(error.Description()));
    return false;
  }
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
    gone_.clear();
    if (host_.RefreshCustomLayers) host_.RefreshCustomLayers();
  } catch (...) {
    ReportCaught("CustomLayersForm:Apply");
  }
  return true;
}

}  // namespace NBRClient
