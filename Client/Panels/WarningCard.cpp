/*
 * Lays out the warning card and fills it from one warning. The constructor makes the labels with
 * placeholder texts and wires their mouse behavior; ShowWarning then empties the fields, fills
 * them step by step and finishes by showing the card. The bulletin address is worked out at that
 * time and kept in bulletin_, so a later click on the link needs no access to the warning.
 */
#include "WarningCard.h"

#include <QLabel>
#include <QMouseEvent>

#include "PanelIcons.h"
#include "PlainText.h"
#include "Util.h"
#include "WarningSummaryWindow.h"

namespace NBRClient {

WarningDetail::WarningDetail() : CardFrame(Design{}) {
  IconImage = PlainLabel(this);
  IconImage->setScaledContents(true);
  IconImage->setFixedSize(48, 48);
  MoveTo(IconImage, 240, 480);
  WarningType = MakeLabel("[Warning Type]", 1080, 480, 1695, 255, 8.25, true);
  DirectionMPH = MakeLabel("[Moving ?? at ?? mph]", 1080, 720, 1935, 495);
  DirectionMPH->setWordWrap(true);
  Label1 = MakeLabel("Valid:", 240, 1320, 1095, 255);
  ValidTimes = MakeLabel("[ValidTimes]", 720, 1320, 2295, 255);
  Label3 = MakeLabel("Counties:", 240, 1680, 1695, 255);
  Counties = MakeLabel("[Counties]", 240, 1920, 2775, 735);
  Label2 = MakeLabel("Issued by:", 240, 2640, 1095, 255);
  Station = MakeLabel("[Station]", 1080, 2640, 1095, 255);
  Bulletin = MakeLabel("View Bulletin...", 1920, 2640);  // follows its text: fonts differ in width
  QFont link = Bulletin->font();
  link.setUnderline(true);
  Bulletin->setFont(link);
  SetColor(Bulletin, QColor(0x11, 0x11, 0xFF));
  Bulletin->setCursor(Qt::PointingHandCursor);
  // The link is a plain label, so its clicks are caught in eventFilter. It is left out of the
  // HideOnClick list below because a click on it has its own action.
  Bulletin->installEventFilter(this);
  for (QLabel* label : {DirectionMPH, ValidTimes}) SetColor(label, Qt::black);
  for (QLabel* label : {WarningType, DirectionMPH, ValidTimes, Counties, Station, Label1, Label2, Label3})
    HideOnClick(label);
  for (QLabel* label : {WarningType, DirectionMPH}) ShowCloseOnMove(label);
}

std::string WarningDetail::MovementText(std::int16_t direction, std::int16_t speed) {
  // A warning that does not move (speed 0, or none given) has no movement line.
  if (speed <= 0) return {};
  return "Moving " + Util::GetDirectionName(direction) + " at " + Util::FormatMph(speed);
}

void WarningDetail::ShowWarning(const NBRSTManager::Warning& W) {
  // Every field starts empty, so that a failing step never shows the previous warning's value.
  IconImage->clear();
  iconKey_.clear();
  for (QLabel* label : {WarningType, DirectionMPH, ValidTimes, Counties, Station}) label->clear();
  bulletin_.clear();
  Try([&] { PlaceCard(); });
  Try([&] {
    static const char* const kIcons[] = {"", "TOR", "SVR", "FFW"};
    const auto type = static_cast<int>(W.WarningType);
    // The type is the index into kIcons, so it must be 1 to 3: type 2 gives "SVR". Any other value
    // leaves the icon and its key empty.
    if (type < 1 || type > 3) return;
    iconKey_ = kIcons[type];
    IconImage->setPixmap(PanelIcon(iconKey_).pixmap(48, 48));
  });
  Try([&] { SetText(WarningType, W.WarningTypeString()); });
  Try([&] { SetText(DirectionMPH, MovementText(W.Direction, W.Speed)); });
  Try([&] {
    SetText(ValidTimes, Util::FormatLocalTime(W.TimeIssued) + " to " + Util::FormatLocalTime(W.TimeExpires));
  });
  Try([&] { SetText(Counties, W.Counties); });
  Try([&] { SetText(Station, W.Station); });
  // If this step fails, bulletin_ stays cleared, and OpenLink ignores a click because an empty
  // address is not valid.
  Try([&] { bulletin_ = WarningSummaryWindow::BulletinURL(GetCardHost().WebSite, W.ID, W.Station, W.TimeIssued); });
  // Flash flood warnings show no link. Visibility is set on each call because the same card serves
  // one warning after another.
  Bulletin->setVisible(W.WarningType != NBRSTManager::StormType::FlashFlood);
  FinishShow();
}

void WarningDetail::Bulletin_Click() { SummaryWindow::OpenLink(bulletin_, GetCardHost().OpenURL); }

bool WarningDetail::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Bulletin && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Bulletin_Click();
    // Returning true ends the press here, so neither the label nor the base filter handles it as
    // well.
    return true;
  }
  return CardFrame::eventFilter(watched, event);
}

}  // namespace NBRClient
