/*
 * Shows rows with ticks and passes what the user does to the owner through four optional
 * callbacks. It keeps no items itself: the owner hands over rows through Fill, and positions count
 * from 1, with 0 for no selection. Selection changes and refills both end in UpdateButtons, which
 * allows Modify and Remove only while a row is selected.
 */
#include "CheckedList.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "PageLayout.h"
#include "Twips.h"

namespace NBRClient {

namespace {
}

CheckedList::CheckedList(const Names& names, QIcon icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = PageLayout::Named<QTreeWidget>(names.List);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"Description"});
  list_->setMinimumHeight(150);
  layout->addWidget(list_);
  // itemChanged reports any change to a row, its text and icon included, and not just the tick;
  // Fill therefore silences the list while it builds rows.
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) {
    if (OnTick) OnTick(list_->indexOfTopLevelItem(row) + 1, row->checkState(0) == Qt::Checked);
  });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (SelectedPosition() > 0 && OnModify) OnModify();
  });

  auto* buttons = new QHBoxLayout;
  modify_ = PageLayout::Named<QPushButton>(names.Modify, "Modify");
  add_ = PageLayout::Named<QPushButton>(names.Add, "Add");
  remove_ = PageLayout::Named<QPushButton>(names.Remove, "Remove");
  buttons->addWidget(modify_);
  buttons->addStretch();
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  layout->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (OnAdd) OnAdd();
  });
  connect(modify_, &QPushButton::clicked, this, [this] {
    if (OnModify) OnModify();
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    if (OnRemove) OnRemove();
  });
  UpdateButtons();
}

void CheckedList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  list_->setColumnWidth(0, std::max(40, list_->width() - 330 / kTwipsPerPixel));
}

void CheckedList::Fill(const std::vector<Row>& rows) {
  {
    // Without this, setting up each row would call OnTick as if the user had ticked it. It also
    // holds back itemSelectionChanged, which is why UpdateButtons is called by hand after the
    // block.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const Row& r : rows) {
      auto* row = new QTreeWidgetItem(list_, QStringList{r.Text});
      if (!icon_.isNull()) row->setIcon(0, icon_);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(0, r.Ticked ? Qt::Checked : Qt::Unchecked);
    }
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  }
  UpdateButtons();
}

int CheckedList::SelectedPosition() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return 0;
  // Qt counts rows from 0, so the first row gives 1 and 0 stays free for no selection.
  return list_->indexOfTopLevelItem(selected.front()) + 1;
}

void CheckedList::UpdateButtons() {
  const bool chosen = SelectedPosition() > 0;
  modify_->setEnabled(chosen);
  remove_->setEnabled(chosen);
}

}  // namespace NBRClient
