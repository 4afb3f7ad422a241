/*
 * Lets the user choose a colour for each of four flight categories and keeps the choices in the
 * settings store. The table from Categories() drives it all: the constructor builds a swatch and
 * two labels per entry, Form_Load fills the swatches from the store, and OKButton_Click writes
 * them back. Swatch i belongs to entry i throughout, so the table and swatches_ must keep the same
 * length and order. Cancel closes the window without touching the store.
 */
#include "ObsAviationSettings.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClientContext.h"
#include "ObsSettings.h"
#include "PlainText.h"
#include "SettingsStore.h"
#include "StylePickers.h"

namespace NBRClient {

namespace {
using ObsSettings::kSection;
}  // namespace

// Each entry gives the swatch's object name, the bold caption, the line below it, the store's
// value name and the default colour. Changing a value name would leave colours already saved under
// the old one unread. The table is built on the first call and lives until the program ends, so
// references to it stay valid.
const std::array<ObsAviationSettings::Category, 4>& ObsAviationSettings::Categories() {
  static const std::array<Category, 4> categories = {{
      {"LIFRColor", "Low IFR (LIFR)", "Ceiling < 500 ft, Visibility < 1 mi", "STObsAvLIFRColor", ObsSettings::kAvLIFRColor},
      {"IFRColor", "Instrument Flight Rules (IFR)", "Ceiling 500-1000 ft, Visibility 1-3 mi", "STObsAvIFRColor",
       ObsSettings::kAvIFRColor},
      {"MVFRColor", "Marginal VFR (MVFR)", "Ceiling 1000-3000 ft, Visibility 3-5 mi", "STObsAvMVFRColor", ObsSettings::kAvMVFRColor},
      {"VFRColor", "Visual Flight Rules (VFR)", "Ceiling 3,000+ ft, Visibility 5+ mi", "STObsAvVFRColor", ObsSettings::kAvVFRColor},
  }};
  return categories;
}

ObsAviationSettings::ObsAviationSettings(Prompt& prompt, QWidget* parent) : QDialog(parent) {
  setObjectName("ObsAviationSettings");
  setWindowTitle("Aviation METAR Settings");
  setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PlainLabel("Specify the color-coding based on aviation flight rules:"));
  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < swatches_.size(); ++i) {
    const Category& c = Categories()[i];
    swatches_[i] = new ColorSwatch(prompt, this, c.swatch);
    swatches_[i]->setFixedSize(50, 21);
    auto* name = PlainLabel(c.name);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // Each category takes two grid rows, with the swatch spanning both: entry 2 has its caption in
    // row 4 and its description in row 5.
    const int row = static_cast<int>(i) * 2;
    grid->addWidget(swatches_[i], row, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(name, row, 1);
    grid->addWidget(PlainLabel(c.description), row + 1, 1);
  }
  layout->addLayout(grid);
  auto* ok = new QPushButton("&OK");
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel");
  cancel->setObjectName("CancelButton");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OKButton_Click(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it sets colours on the swatches created above.
  Form_Load();
}

// Passes the default to the store as text, then uses it again if what comes back is not a whole
// number: " 255 " is trimmed and read as 255, while "red" or blank text gives the entry's
// fallback.
void ObsAviationSettings::Form_Load() {
  Platform::SettingsStore& store = Platform::DefaultSettingsStore();
  for (std::size_t i = 0; i < swatches_.size(); ++i) {
    const Category& c = Categories()[i];
    bool ok = false;
    const int stored =
        QString::fromStdString(store.Get(kApp, kSection, c.value, std::to_string(c.fallback))).trimmed().toInt(&ok);
    swatches_[i]->SetColor(ok ? stored : c.fallback);
  }
}

void ObsAviationSettings::OKButton_Click() {
  try {
    Platform::SettingsStore& store = Platform::DefaultSettingsStore();
    for (std::size_t i = 0; i < swatches_.size(); ++i)
      store.Set(kApp, kSection, Categories()[i].value, std::to_string(swatches_[i]->Color()));
    // Reached only when all four writes succeeded. If one throws, the failure is reported and the
    // window stays open, with the entries before it already written.
    accept();
  } catch (...) {
    ReportCaught("ObsAviationSettings:OKButton_Click");
  }
}

}  // namespace NBRClient
