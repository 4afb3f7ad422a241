#pragma once
// A list of named items with a tick on each row, and under it Modify at the left and Add and
// Remove at the right: the perimeter and custom-layer dialogs manage their collections this
// way. Row i stands for item i (from 1) of the owner's collection; the owner rebuilds the rows
// after every change and acts on the buttons and ticks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QString>
#include <QWidget>

#include "Collection.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace NBRClient {

class CheckedList : public QWidget {
  Q_OBJECT

 public:
  // The object names of the list and of its three buttons.
  struct Names {
    const char* List;
    const char* Modify;
    const char* Add;
    const char* Remove;
  };
  struct Row {
    QString Text;
    bool Ticked = false;
  };

  // `icon` stands on every row; a null icon leaves the rows without one.
  CheckedList(const Names& names, QIcon icon = {}, QWidget* parent = nullptr);

  // Rebuilds the rows without reporting ticks; afterwards the first row is selected.
  void Fill(const std::vector<Row>& rows);
  // One row an item of the collection, its text from the member and its tick from IsActive.
  template <typename Item>
  void Fill(const Platform::Collection<Item>* items, std::string Item::*text) {
    std::vector<Row> rows;
    for (std::int32_t i = 1, count = items ? items->Count() : 0; i <= count; ++i) {
      const auto& item = items->Item(i);
      rows.push_back({QString::fromStdString((*item).*text), item->IsActive});
    }
    Fill(rows);
  }
  // The position of the selected row (from 1), 0 for none.
  int SelectedPosition() const;

  // What the owner does; an empty one is skipped. A double-click on a row is Modify.
  std::function<void(int position, bool ticked)> OnTick;
  std::function<void()> OnAdd;
  std::function<void()> OnModify;
  std::function<void()> OnRemove;

  QTreeWidget* List() const { return list_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* ModifyButton() const { return modify_; }
  QPushButton* RemoveButton() const { return remove_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateButtons();

  QIcon icon_;
  QTreeWidget* list_ = nullptr;
  QPushButton* modify_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
};

// Takes `item` itself out of `items`, wherever it stands now.
template <typename Item>
void RemoveItem(Platform::Collection<Item>& items, const std::shared_ptr<Item>& item) {
  for (std::int32_t i = items.Count(); i >= 1; --i)
    if (items.Item(i) == item) {
      items.Remove(i);
      return;
    }
}

}  // namespace NBRClient
