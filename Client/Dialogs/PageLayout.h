#pragma once
// The small pieces the settings pages are laid out with; every control carries its name.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <type_traits>

#include "PlainText.h"

namespace NBRClient::PageLayout {

// A label's text and parent, given after it was made plain.
inline void Place(QLabel* label, QWidget* parent = nullptr) {
  if (parent) label->setParent(parent);
}
inline void Place(QLabel* label, const QString& text, QWidget* parent = nullptr) {
  label->setText(text);
  Place(label, parent);
}

template <typename Widget, typename... Args>
Widget* Named(const char* name, Args&&... args) {
  if constexpr (std::is_base_of_v<QLabel, Widget>) {
    // Plain before any text arrives: a text read as markup even once may load what it names.
    auto* label = MakePlain(new Widget);
    label->setObjectName(name);
    Place(label, std::forward<Args>(args)...);
    return static_cast<Widget*>(label);
  } else {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
  }
}

// The object name of one control of a numbered set: "name(index)".
inline QString Indexed(const char* name, int index) { return QStringLiteral("%1(%2)").arg(name).arg(index); }

// A text box with its "..." picker button beside it, as one form row.
inline QWidget* WithPicker(QLineEdit* text, QPushButton* button) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text, 1);
  button->setFixedWidth(28);
  layout->addWidget(button);
  return row;
}

// Two controls side by side, as one form row.
inline QWidget* Pair(QWidget* first, QWidget* second) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(first, 1);
  layout->addWidget(second, 1);
  return row;
}

}  // namespace NBRClient::PageLayout
