#pragma once
// The user's answer to the prompt for a new location's name: types the name and presses Enter.
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include <string>

#include "MyLocationDetail.h"

namespace NBRClient::Testing {

inline int TypeLocationName(QDialog& dialog, const std::string& name) {
  auto& detail = dynamic_cast<MyLocationDetail&>(dialog);
  detail.LocationNameText->setText(QString::fromStdString(name));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(detail.LocationNameText, &enter);
  return detail.result();
}

}  // namespace NBRClient::Testing
