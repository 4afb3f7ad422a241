#pragma once
// The city picker: the cities of the city list file with their latitude and longitude. The
// calling dialog reads the clicked row; a double click hides the window.
#include <filesystem>

#include <QDialog>
#include <QLabel>
#include <QTreeWidget>

namespace NBRClient {

class CityWindow : public QDialog {
  Q_OBJECT

 public:
  // Loads the cities of `cityFile`; a file that cannot be read leaves the list empty and
  // says so in the window.
  explicit CityWindow(const std::filesystem::path& cityFile, QWidget* parent = nullptr);

  // Rows: text the city, sub-item 1 the latitude text, sub-item 2 the longitude text.
  QTreeWidget* CityList;
  QLabel* Notice() const { return notice_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Load(const std::filesystem::path& cityFile);
  QLabel* notice_;
};

}  // namespace NBRClient
