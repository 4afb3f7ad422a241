#pragma once
// The warning card: the type and icon of a selected warning, its movement, its valid times,
// the counties, the issuing office and a link to its bulletin.
#include <string>

#include <QUrl>

#include "CardFrame.h"
#include "Warning.h"

namespace NBRClient {

class WarningDetail : public CardFrame {
  Q_OBJECT

 public:
  WarningDetail();

  // Fills the card from the warning and shows it at the position the caller set.
  void ShowWarning(const NBRSTManager::Warning& W);
  void Bulletin_Click();

  // ---- Controls ----
  QLabel* IconImage = nullptr;
  QLabel* WarningType = nullptr;
  QLabel* DirectionMPH = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* ValidTimes = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Counties = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Station = nullptr;
  QLabel* Bulletin = nullptr;

  // The icon shown ("TOR", "SVR", "FFW"; empty for none) and the kept bulletin address.
  const QString& IconKey() const { return iconKey_; }
  const QUrl& BulletinAddress() const { return bulletin_; }

  // The movement line: empty when the warning does not move.
  static std::string MovementText(std::int16_t direction, std::int16_t speed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString iconKey_;
  QUrl bulletin_;
};

}  // namespace NBRClient
