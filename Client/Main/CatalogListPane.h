#pragma once
// A plain list of the open catalog's maps in the catalog pane, until the catalog tree
// window replaces it: it loads catalog files and hands back their structure for saving.
#include <QListWidget>

#include "CatalogPane.h"

namespace NBRClient {

class MainForm;

class CatalogListPane : public QListWidget, public CatalogPane {
  Q_OBJECT

 public:
  explicit CatalogListPane(MainForm& form, QWidget* parent = nullptr);

  void LoadCatalog(const std::string& file) override;
  void UncheckAll() override;
  NBRMap::CatalogStructure GetStructure() const override;

 private:
  void Fill();
  MainForm& form_;
};

}  // namespace NBRClient
