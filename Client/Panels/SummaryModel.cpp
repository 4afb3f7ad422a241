/*
 * Holds the rows of a summary list and answers Qt's queries about them. A rebuild makes rows with
 * NewRow, fills them and hands them to Reset, which also rebuilds the index that RowOfKey reads.
 * The view asks data for text, picture and sort value, and SummarySortModel compares those sort
 * values, so rows_ keeps its own order while the list may show another.
 */
#include "SummaryModel.h"

#include "PanelIcons.h"

namespace NBRClient {

SummaryModel::SummaryModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), captions_(std::move(captions)) {}

// Both vectors get one entry per caption because data indexes them by column without a size check.
// A cell whose key stays NaN sorts by its text.
SummaryRow SummaryModel::NewRow(const std::string& key, const std::string& tag) const {
  SummaryRow row;
  row.Key = key;
  row.Tag = tag;
  row.Cells.resize(static_cast<size_t>(captions_.size()));
  row.SortKeys.assign(static_cast<size_t>(captions_.size()), std::nan(""));
  return row;
}

void SummaryModel::Reset(std::vector<SummaryRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  byKey_.clear();
  byKey_.reserve(rows_.size());
  // emplace keeps the first row of a duplicate key: keys A, B, A map A to 0 and B to 1.
  for (size_t i = 0; i < rows_.size(); ++i) byKey_.emplace(rows_[i].Key, static_cast<int>(i));
  endResetModel();
}

int SummaryModel::RowOfKey(const std::string& key) const {
  const auto it = byKey_.find(key);
  return it == byKey_.end() ? -1 : it->second;
}

QString SummaryModel::PictureKey(int row) const {
  const QString& key = Row(row).Icon;
  if (key.isEmpty() || iconSuffix_.isEmpty() || !HasPanelIcon(key + iconSuffix_)) return key;
  return key + iconSuffix_;
}

int SummaryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SummaryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : captions_.size(); }

QVariant SummaryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const SummaryRow& row = Row(index.row());
  const auto column = static_cast<size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return row.Cells[column];
    case Qt::DecorationRole:
      if (column == 0 && !row.Icon.isEmpty()) return PanelIcon(PictureKey(index.row()));
      return {};
    case SortRole:
      if (!std::isnan(row.SortKeys[column])) return row.SortKeys[column];
      return row.Cells[column];
    default:
      return {};
  }
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < captions_.size())
    return captions_[section];
  return {};
}

bool SummarySortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(SummaryModel::SortRole);
  const QVariant b = right.data(SummaryModel::SortRole);
  const bool aNumber = a.typeId() == QMetaType::Double;
  const bool bNumber = b.typeId() == QMetaType::Double;
  if (aNumber && bNumber) return a.toDouble() < b.toDouble();
  // Between a number and a text the text is the lesser: "n/a" against 5 gives true, 5 against
  // "n/a" gives false.
  if (aNumber != bNumber) return bNumber;
  return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
}

}  // namespace NBRClient
