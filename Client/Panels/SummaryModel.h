#pragma once
// The rows of one summary list: every rebuild hands over all rows at once (one model reset),
// so thousands of records cost one repaint. Numeric columns carry a number beside their text
// so that sorting puts "9 mi" before "10 mi".
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStringList>

namespace NBRClient {

struct SummaryRow {
  std::string Key;  // the record's Index
  std::string Tag;  // the record's ElementID
  QString Icon;     // key of the small icon, empty for none
  std::vector<QString> Cells;
  // The number each cell sorts by; NaN sorts the cell by its text.
  std::vector<double> SortKeys;

  void Set(int column, const QString& text, double sortKey = std::nan("")) {
    Cells[static_cast<size_t>(column)] = text;
    SortKeys[static_cast<size_t>(column)] = sortKey;
  }
  void Set(int column, const std::string& text, double sortKey = std::nan("")) {
    Set(column, QString::fromStdString(text), sortKey);
  }
};

class SummaryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The number a cell sorts by (a double), or its text when it has none.
  static constexpr int SortRole = Qt::UserRole + 1;

  explicit SummaryModel(QStringList captions, QObject* parent = nullptr);

  // A row with the model's column count, its key and tag set.
  SummaryRow NewRow(const std::string& key, const std::string& tag) const;
  // Replaces every row.
  void Reset(std::vector<SummaryRow> rows);

  const SummaryRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  // The position of the row with that key, -1 for none.
  int RowOfKey(const std::string& key) const;
  // The list's own pictures: a row's icon key with this suffix, where the panels draw such a
  // picture, else the key itself.
  void SetIconSuffix(const QString& suffix) { iconSuffix_ = suffix; }
  // The key of the picture the row shows, empty for none.
  QString PictureKey(int row) const;
  // The text of a cell, as the list shows it.
  QString Text(int row, int column) const { return Row(row).Cells[static_cast<size_t>(column)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList captions_;
  QString iconSuffix_;
  std::vector<SummaryRow> rows_;
  std::unordered_map<std::string, int> byKey_;
};

// Sorts by the numbers of numeric cells and by the text, without case, of the others; a cell
// without a number goes before every number.
class SummarySortModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace NBRClient
