#pragma once
// The modal "Layer Settings" dialog: the title, file, zoom range, query and render texts of
// one custom layer. OK writes the boxes into the bound layer; Cancel leaves it unchanged.
// OK refuses a title that another layer or a fixed layer already carries, since the panes and
// the map windows know layers by title, and a file GIS would read from anywhere but a local
// regular file.
#include <filesystem>
#include <memory>

#include <QDialog>
#include <QString>

#include "LayerCollection.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace NBRClient {

class Prompt;

class CustomLayersConfigForm : public QDialog {
  Q_OBJECT

 public:
  struct Host {
    // The layers the title must differ from; none: only fixed names are refused.
    std::shared_ptr<NBRMap::LayerCollection> Layers;
    NBRClient::Prompt* Prompt = nullptr;  // required
    // Where a relative file name lies: the program folder, as when the layer is opened.
    std::filesystem::path ProgramFolder;
  };

  explicit CustomLayersConfigForm(Host host, QWidget* parent = nullptr);
  ~CustomLayersConfigForm() override;

  // Binds the dialog to the layer and fills the boxes from it.
  void LoadLayer(std::shared_ptr<NBRMap::Layer> layer);

  // The format a file extension names ("(unknown)" for none we know).
  static QString FormatName(const QString& path);
  // Why a title cannot be used ("" when it can): the names of the fixed layers ("_..." and
  // "Image<n>") and titles of other layers (any case).
  QString TitleRefusal(const QString& title) const;
  // Why a layer file cannot be used ("" when it can): an address or GIS virtual path, or a
  // path that exists and is no regular file. A file that is missing is no reason.
  static QString FileRefusal(const std::string& path);

  void FileButton_Click();
  void OKButton_Click();

  // ---- State tests read ----
  QLineEdit* TitleText() const { return title_; }
  QLineEdit* FileText() const { return file_; }
  QLabel* GISFormat() const { return format_; }
  QLineEdit* MinZoomText() const { return minZoom_; }
  QLineEdit* MaxZoomText() const { return maxZoom_; }
  QLineEdit* QueryText() const { return query_; }
  QLineEdit* RenderText() const { return render_; }
  QPushButton* OKButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void Build();

  Host host_;
  std::shared_ptr<NBRMap::Layer> layer_;
  QLineEdit* title_ = nullptr;
  QLineEdit* file_ = nullptr;
  QPushButton* fileButton_ = nullptr;
  QLabel* format_ = nullptr;
  QLineEdit* minZoom_ = nullptr;
  QLineEdit* maxZoom_ = nullptr;
  QLineEdit* query_ = nullptr;
  QLineEdit* render_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace NBRClient
