// Page 41: where the alert perimeter file lives, and the way to the perimeter list.
#include <QGroupBox>
#include <QVBoxLayout>

#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "PageLayout.h"
#include "PlainText.h"

namespace NBRClient {

namespace {

using PageLayout::Named;

class PerimeterPage : public ConfigPage {
 public:
  explicit PerimeterPage(ConfigForm& form) : form_(form) {
    auto* page = new QVBoxLayout(form.Frame(41));
    auto* layout = new QFormLayout;
    PermiterConfigText = Named<QLineEdit>("PermiterConfigText");
    auto* pick = Named<QPushButton>("PerimterConfigButton", "...");
    layout->addRow(PlainLabel("Configuration File:"), PageLayout::WithPicker(PermiterConfigText, pick));
    page->addLayout(layout);
    auto* settings = Named<QPushButton>("PerimeterSettingsButton", "Settings...");
    page->addWidget(settings, 0, Qt::AlignLeft);
    page->addStretch();
    QObject::connect(pick, &QPushButton::clicked, [this] {
      if (const auto file = form_.PickFile("Config File (*.config)|*.config|All Files (*.*)|*.*"))
        PermiterConfigText->setText(*file);
    });
    QObject::connect(settings, &QPushButton::clicked, [this] {
      try {
        if (form_.host().ShowPerimeterSettings) form_.host().ShowPerimeterSettings(&form_);
      } catch (...) {
        form_.ReportFailure("Config:PerimeterSettingsButton_Click");
      }
    });
  }

  void Load() override {
    PermiterConfigText->setText(QString::fromStdString(form_.Config().PerimeterConfig->Filepath));
    PermiterConfigText->setCursorPosition(0);
  }

  // Held as typed, as a name read from the settings file is: a relative one is the file in the
  // program folder at use.
  void Save() override { form_.Config().PerimeterConfig->Filepath = PermiterConfigText->text().toStdString(); }

 private:
  ConfigForm& form_;
  QLineEdit* PermiterConfigText;
};

}  // namespace

std::unique_ptr<ConfigPage> MakePerimeterPage(ConfigForm& form) { return std::make_unique<PerimeterPage>(form); }

}  // namespace NBRClient
