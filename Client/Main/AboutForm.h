#pragma once
// The about window: version, description, notice and a link to the maker's web site. A
// click anywhere on its background closes it.
#include <QDialog>
#include <QLabel>

namespace NBRClient {

class Prompt;

class AboutForm : public QDialog {
  Q_OBJECT

 public:
  AboutForm(const std::string& editionName, const QString& webSite, Prompt& prompt, QWidget* parent = nullptr);

  QLabel* lblVersion() const { return version_; }
  QLabel* lblLink() const { return link_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* version_;
  QLabel* link_;
};

}  // namespace NBRClient
