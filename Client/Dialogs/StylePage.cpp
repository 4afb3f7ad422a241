/*
 * Builds the controls of one style page and carries their values to and from a StormElementConfig.
 * The constructor makes and names the controls, Load fills them, Check parses the two number boxes
 * for their errors alone, and Save parses them again and writes the style. The kind of switches
 * given at construction decides which check boxes exist; Load and Save branch on the same kind, so
 * the pointers left null on the other pages are not followed. Edits stay in the controls until
 * Save.
 */
#include "StylePage.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "ConfigForm.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "SettingsInput.h"
#include "StormElementConfig.h"
#include "StylePickers.h"

namespace NBRClient {

// The two ends get words because they draw differently in kind; between them 45 gives "45%".
QString OpacityText(int value) {
  if (value == 0) return "Border only";
  if (value == 100) return "Solid fill";
  return QString::number(value) + "%";
}

// The frame of the page must exist already: its title is read here and kept to open the messages
// of Check and Save.
StylePage::StylePage(ConfigForm& form, int page, const QString& prefix, int index, Switches switches)
    : title_(form.Frame(page)->title()), switches_(switches) {
  // Prefix "STW", control "Color" and index 0 give "STWColor(0)".
  auto name = [&](const char* control) { return QStringLiteral("%1%2(%3)").arg(prefix, control).arg(index); };
  auto check = [&](const char* control, const char* caption) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name(control));
    return box;
  };
  auto text = [&](const char* control, const QString& value) {
    auto* box = new QLineEdit(value);
    box->setObjectName(name(control));
    return box;
  };

  QGroupBox* frame = form.Frame(page);
  // Never shown, yet owned by the page so that they live and are found with it.
  auto hidden = [frame](QWidget* control) {
    // The parent makes the frame delete the control with itself. The explicit hide is needed too:
    // a child that was merely not shown yet would appear together with its parent.
    control->setParent(frame);
    control->hide();
  };
  auto* grid = new QGridLayout(frame);
  // Columns 0 and 2 share the spare width, and the captions in column 1 keep their own.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  // Row 1: colour and outline.
  Color = new ColorSwatch(form, name("Color"));
  Color->setFixedSize(50, 21);
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(PlainLabel("Color:"));
  colorRow->addWidget(Color);
  colorRow->addStretch();
  grid->addLayout(colorRow, 0, 0);
  BorderText = text("BorderText", "1");
  BorderText->setFixedWidth(50);
  grid->addWidget(PlainLabel("Border Width:"), 0, 1);
  auto* borderRow = new QHBoxLayout;
  borderRow->addWidget(BorderText);
  borderRow->addWidget(PlainLabel("pixels"));
  borderRow->addStretch();
  grid->addLayout(borderRow, 0, 2);

  // Row 2: blinking, kept but never shown.
  BlinkCheck = check("BlinkCheck", "Blink");
  BlinkText = text("BlinkText", "1");
  hidden(BlinkCheck);
  hidden(BlinkText);

  // Rows 3 to 6: the texts drawn with the area, and the opacity.
  DescCheck = check("DescCheck", "Show Description");
  grid->addWidget(DescCheck, 2, 0);
  grid->addWidget(PlainLabel("Opacity:"), 2, 1);
  TransparencyLabel = PlainLabel();
  TransparencyLabel->setObjectName(name("TransparencyLabel"));
  grid->addWidget(TransparencyLabel, 2, 2);
  TransparencySlider = new QSlider(Qt::Horizontal);
  TransparencySlider->setObjectName(name("TransparencySlider"));
  TransparencySlider->setRange(0, 100);
  TransparencySlider->setSingleStep(1);
  TransparencySlider->setPageStep(25);
  grid->addWidget(TransparencySlider, 3, 1, 1, 2);
  QObject::connect(TransparencySlider, &QSlider::valueChanged,
                   [label = TransparencyLabel](int value) { label->setText(OpacityText(value)); });
  // A new slider already stands at 0 and has sent no valueChanged, so the first text is set by
  // hand.
  TransparencyLabel->setText(OpacityText(0));
  // Outside this branch DirectionCheck, SpeedCheck and IconCheck stay null. TimeCheck exists in
  // both, under the same name but with another caption and another field behind it.
  if (switches == Switches::Warning) {
    DirectionCheck = check("DirectionCheck", "Show Direction");
    SpeedCheck = check("SpeedCheck", "Show Speed");
    TimeCheck = check("TimeCheck", "Show Time Expires");
    IconCheck = check("IconCheck", "Show Icons");
    hidden(IconCheck);
    grid->addWidget(DirectionCheck, 3, 0);
    grid->addWidget(SpeedCheck, 4, 0);
    grid->addWidget(TimeCheck, 5, 0);
  } else {
    TimeCheck = check("TimeCheck", "Show Effective Time");
    grid->addWidget(TimeCheck, 3, 0);
  }

  // Row 7: the alert sound.
  grid->setRowMinimumHeight(6, 20);
  grid->addWidget(PlainLabel("Alert Sound:"), 7, 0);
  SoundText = text("SoundText", QString());
  auto* soundButton = new QPushButton("...");
  soundButton->setObjectName(name("SoundButton"));
  grid->addWidget(PageLayout::WithPicker(SoundText, soundButton), 8, 0, 1, 3);
  // The empty last row takes the spare height and keeps the controls at the top.
  grid->setRowStretch(9, 1);
  ConnectSoundPicker(form, soundButton, SoundText);
}

// Fills the hidden controls as well, since Save reads every field it writes back from a control.
void StylePage::Load(const NBRConfig::StormElementConfig& style) {
  Color->SetColor(style.Color);
  BorderText->setText(QString::number(style.BorderWidth));
  BlinkCheck->setChecked(style.Blink);
  BlinkText->setText(QString::number(style.BlinkRate));
  DescCheck->setChecked(style.ShowLabel);
  if (switches_ == Switches::Warning) {
    DirectionCheck->setChecked(style.ShowDirection);
    SpeedCheck->setChecked(style.ShowSpeed);
    TimeCheck->setChecked(style.ShowTimeExpires);
    IconCheck->setChecked(style.ShowIcon);
  } else {
    TimeCheck->setChecked(style.ShowEffectiveTime);
  }
  SoundText->setText(QString::fromStdString(style.AlertSound));
  // The slider shows 0 to 100; a stored value beyond shows at the nearer end.
  TransparencySlider->setValue(std::clamp<int>(style.Transparency, 0, 100));
  // setValue sends no signal when the value is unchanged, so the label is set here too. Save
  // stores what the slider shows: a stored 150 appears as 100 and is written back as 100.
  TransparencyLabel->setText(OpacityText(TransparencySlider->value()));
}

// The parsed numbers are dropped; the calls are made for what they raise. The hidden blink rate is
// checked as well because Save parses it too.
void StylePage::Check() const {
  SettingsInput::ToInteger(BorderText->text(), title_.toStdString() + ", Border Width");
  SettingsInput::ToInteger(BlinkText->text(), title_.toStdString() + ", Blink Rate");
}

void StylePage::Save(NBRConfig::StormElementConfig& style) const {
  style.Color = Color->Color();
  // The colour is already written when this can raise, so run Check first to keep a style from
  // being half changed.
  style.BorderWidth = SettingsInput::ToInteger(BorderText->text(), title_.toStdString() + ", Border Width");
  style.Blink = BlinkCheck->isChecked();
  style.BlinkRate = SettingsInput::ToInteger(BlinkText->text(), title_.toStdString() + ", Blink Rate");
  // The slider's range is 0 to 100, so narrowing to 16 bits loses nothing.
  style.Transparency = static_cast<std::int16_t>(TransparencySlider->value());
  style.ShowLabel = DescCheck->isChecked();
  // The switches of the other kind are left as they are in the style.
  if (switches_ == Switches::Warning) {
    style.ShowDirection = DirectionCheck->isChecked();
    style.ShowSpeed = SpeedCheck->isChecked();
    style.ShowTimeExpires = TimeCheck->isChecked();
    style.ShowIcon = IconCheck->isChecked();
  } else {
    style.ShowEffectiveTime = TimeCheck->isChecked();
  }
  style.AlertSound = SoundText->text().toStdString();
}

}  // namespace NBRClient
