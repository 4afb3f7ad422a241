#pragma once
// The page of one storm product's feed: its address, how often it is downloaded and, shown
// only, when it last changed. The warning, watch, discussion, outlook, storm-cell and
// observation groups each put one on their product page.
#include <cstdint>
#include <string>

#include <QString>

#include "DateTime.h"

class QGroupBox;
class QLineEdit;
class QVBoxLayout;

namespace NBRClient {

class ProductPage {
 public:
  // Builds the controls, named with the product's prefix ("STW" gives "STWURLText"), in the
  // page's frame.
  ProductPage(QGroupBox* frame, const QString& prefix);

  void Load(const std::string& url, std::int16_t interval, Platform::Date lastUpdated);
  // Raises when the interval is no whole number from 1 to 32767.
  void Check() const;
  // The last update is never written back.
  void Save(std::string& url, std::int16_t& interval) const;

  // Rows a product adds below the interval and the last update.
  QVBoxLayout* Layout() const { return layout_; }

  QLineEdit* URLText;
  QLineEdit* IntervalText;
  QLineEdit* UpdatedText;

 private:
  std::int16_t Interval() const;

  QString title_;
  QVBoxLayout* layout_;
};

}  // namespace NBRClient
