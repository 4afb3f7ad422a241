/*
 * Shows one reported position as a card with its texts, age, distance, icon and contact links.
 * ShowPosition clears the fields, fills them step by step, shows the card and then starts on the
 * icon, which may be built in or downloaded. A download ends in HTTP1_Disconnected, which puts up
 * the picture or an error icon. The values behind the links are stored on the card when it is
 * filled and checked again when a link handler uses them. Showing another position, closing the
 * card and destroying it each interrupt a running download.
 */
#include "PositionCard.h"

#include <algorithm>
#include <cmath>

#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>

#include "ClientContext.h"
#include "Dialogs/Avatars.h"
#include "PictureDownload.h"
#include "PlainText.h"
#include "Util.h"
#include "WebcamCard.h"

namespace NBRClient {
namespace {

const QColor kInactiveLink(173, 156, 132);
const QColor kActiveLink(17, 17, 255);

// Holds the functions that open links and show warnings, shared by all position cards. The
// defaults use the desktop and a message box; SetLinks replaces the whole set, so a function left
// empty there stays empty, and the handlers test for that before calling.
PositionDetail::Links& LinkSlot() {
  static PositionDetail::Links links{
      [](const QUrl& url) { return QDesktopServices::openUrl(url); },
      [](const QString& title, const QString& text) { ShowPlainMessage(nullptr, QMessageBox::Warning, title, text); }};
  return links;
}


// Replaces each vertical bar with a slash, so "A|B" is shown as "A/B".
std::string Slashed(std::string text) {
  std::replace(text.begin(), text.end(), '|', '/');
  return text;
}

std::string UserIdentifier() {
  // Without a configuration the identifier is empty, and ShowPosition then hides the chat link
  // only for a position whose own ID is empty.
  const NBRConfig::AppConfig* app = ClientContext::Instance().GetAppConfig();
  return app ? app->UserIdentifier : std::string();
}

// An address for the desktop made of `scheme` and text from another user, or none when the
// text could carry more than the address.
std::optional<QUrl> PeerAddress(const char* scheme, const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    // Converted to unsigned first: where char is signed, a byte of a non-ASCII letter would be
    // negative and wrongly count as a control character.
    const auto u = static_cast<unsigned char>(c);
    // A question mark would start a query, which in a mail address can add a subject or more
    // recipients; & and # also separate parts, and % could write any of them in escaped form.
    if (u < 0x20 || u == 0x7f || c == '?' || c == '&' || c == '%' || c == '#' || c == ' ') return std::nullopt;
  }
  QUrl url;
  url.setScheme(scheme);
  // Decoded mode takes the text literally, so nothing in it is read as an escape.
  url.setPath(QString::fromStdString(text), QUrl::DecodedMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

}  // namespace

void PositionDetail::SetLinks(Links links) { LinkSlot() = std::move(links); }

PositionDetail::PositionDetail() : CardFrame(Design{}) {
  // Owned by the card as its Qt parent, so it needs no delete.
  http_ = new PictureDownload(this);
  IconImage = PlainLabel(this);
  IconImage->setScaledContents(true);
  IconImage->setFixedSize(CardPx(kIconSize), CardPx(kIconSize));
  MoveTo(IconImage, 240, 480);
  IconImage->installEventFilter(this);

  Callsign = MakeLabel("[Callsign]", 1080, 600, 2055, 375, 8.25, true);
  Comment = MakeLabel("[User Comment]", 1080, 960, 2055, 390);
  LastReport = MakeLabel("[Last Report]", 240, 1320, 1335, 255);
  Location = MakeLabel("[Location]", 240, 1680, 1575, 255, 6.75);
  GroupCode = MakeLabel("[Group Code]", 1440, 1680, 1815, 255, 6.75);
  SetColor(GroupCode, QColor(192, 0, 0));
  LatLon = MakeLabel("[Latitude, Longitude]", 240, 1860, 2055, 255, 6.75);
  Distance = MakeLabel("#### miles", 2160, 1860, 855, 255, 6.75);
  Distance->setAlignment(Qt::AlignRight | Qt::AlignTop);
  SetColor(Distance, QColor(128, 128, 0));
  Frequencies = MakeLabel("[Monitoring]", 240, 2160, 2655, 255, 6.75);
  SetColor(Frequencies, Qt::black);
  Comment->setWordWrap(true);

  Chat = MakeLink("Chat on MSN", 240, 2400, true);
  Webcam = MakeLink("Webcam", 1440, 2400, false);
  Email = MakeLink("Send Email", 240, 2700, true);
  Website = MakeLink("Visit Website", 1440, 2700, false);

  for (QLabel* label : {Callsign, Comment, LastReport, Location, GroupCode, LatLon, Distance, Frequencies})
    HideOnClick(label);
  ShowCloseOnMove(Callsign);

  // Only records and reports the failure. The icon itself is changed in HTTP1_Disconnected, which
  // reads the flag, so the flag must be set before that signal arrives.
  connect(http_, &PictureDownload::Error, this, [this](int code, const QString& why) {
    iconFailed_ = true;
    ReportError("PositionDetail:HTTP1_Disconnected",
                Platform::Error(code, "PositionDetail:HTTP1_Disconnected", why.toStdString()));
  });
  connect(http_, &PictureDownload::Disconnected, this, [this](int) { HTTP1_Disconnected(); });
}

// The downloader is a child object and is deleted later, by the QObject base class, so it is still
// valid here.
PositionDetail::~PositionDetail() { http_->Interrupt(); }

QLabel* PositionDetail::MakeLink(const QString& text, double left, double top, bool rightAligned) {
  QLabel* link = MakeLabel(text, left, top);
  QFont font = link->font();
  font.setUnderline(true);
  link->setFont(font);
  if (rightAligned) {
    // Right-aligned in the left column, so that the two columns meet in the middle.
    link->setFixedSize(CardPx(1440 - 105 - left), link->sizeHint().height());
    link->setAlignment(Qt::AlignRight | Qt::AlignTop);
  } else {
    link->adjustSize();
  }
  link->setCursor(Qt::PointingHandCursor);
  // Links start disabled and grey; SetLink enables one once a position supplies a value for it.
  link->setEnabled(false);
  SetColor(link, kInactiveLink);
  return link;
}

// Keeps the enabled state, the colour and the stored value in step. An empty value turns the link
// off and also overwrites what the previous position had stored.
void PositionDetail::SetLink(QLabel* link, const std::string& value, std::string& member) {
  link->setEnabled(!value.empty());
  SetColor(link, value.empty() ? kInactiveLink : kActiveLink);
  member = value;
}

void PositionDetail::ShowPosition(const NBRSTManager::Position& p) {
  // Every field starts empty, so that a failing step never shows the previous user's value.
  for (QLabel* label : {Callsign, Comment, LastReport, Location, GroupCode, LatLon, Distance, Frequencies})
    SetText(label, "");
  mPositionID.clear();
  Try([&] {
    PlaceCard();
    // Taken after PlaceCard and kept, because Webcam_Click needs it to place the webcam card after
    // this one is hidden.
    mBackgroundKey = PictureKey();
  });
  Try([&] {
    mPositionID = p.ID;
    IconImage->hide();
  });
  Try([&] { SetText(Callsign, Slashed(p.Label)); });
  Try([&] {
    // The age colour is worked out in UTC on both sides, so the local time zone does not affect
    // it.
    SetColor(LastReport, AgeColor(p.ReportDate, ClientContext::Instance().Clock().UtcNow()));
    SetText(LastReport, Util::FormatTimePast(p.ReportDate));
  });
  Try([&] { SetText(Comment, Slashed(p.Comment)); });
  Try([&] {
    SetText(Location, p.Direction == -1 ? "Home Position" : "Mobile, " + Util::FormatDirection(p.Direction));
  });
  Try([&] { SetText(LatLon, Util::FormatLatitude(p.Latitude) + ", " + Util::FormatLongitude(p.Longitude)); });
  Try([&] {
    const CardHost& host = GetCardHost();
    // Raising ends this step before the label is set, so the distance stays empty.
    if (!host.UserPosition) Platform::Raise(91, "PositionDetail", "No user position");
    const SummaryWindow::GPSFix from = host.UserPosition();
    const double miles = Util::GetRange(p.Latitude, p.Longitude, from.latitude, from.longitude);
    // Must come before the conversion below, since turning an infinite or undefined number into an
    // integer has no defined result. The miles are cut, not rounded: 12.9 reads "12 miles".
    if (!std::isfinite(miles)) Platform::Raise(6, "PositionDetail", "Overflow");
    SetText(Distance, std::to_string(static_cast<long long>(std::trunc(miles))) + " miles");
  });
  Try([&] { SetText(GroupCode, p.GroupCode == "0" ? std::string() : "Group: " + p.GroupCode); });
  // Has to follow the steps that set the place and the group code, because it measures and
  // shortens the texts it finds in those labels.
  Try([&] { LayOutLocationRow(); });
  Try([&] { SetLink(Email, p.Email, mEmail); });
  Try([&] { SetLink(Website, p.WebsiteURL, mWebsiteURL); });
  Try([&] { SetLink(Webcam, p.WebcamURL, mWebcamURL); });
  Try([&] {
    // There is no chat with oneself: for the user's own position the link gets an empty value and
    // is turned off.
    const bool chat = !p.MSNChatID.empty() && p.ID != UserIdentifier();
    SetLink(Chat, chat ? p.MSNChatID : std::string(), mChatID);
  });
  Try([&] { SetText(Frequencies, p.Frequencies.empty() ? std::string() : "Monitoring: " + p.Frequencies); });
  Try([&] {
    IconImage->show();
    FinishShow();
  });
  // Called outside Try because LoadIcon catches its own errors. It comes last so that the card is
  // already filled when a download begins.
  LoadIcon(p);
}

// Shares one row between place and group code, which together must fit from 240 to 3015 twips. A
// place 800 wide ends with its gap at 1160, so the group stays at 1440; one 1500 wide pushes it to
// 1860. Texts too long for their share end in an ellipsis.
void PositionDetail::LayOutLocationRow() {
  const int left = CardPx(240);
  const int right = CardPx(2160 + 855);  // the right edge of the distance above
  const int gap = CardPx(120);
  const QFontMetrics placeMetrics(Location->font());
  const QFontMetrics groupMetrics(GroupCode->font());
  const QString group = GroupCode->text();
  // The group code takes what it needs, at most half the row; the place the rest.
  const int groupWidth = group.isEmpty() ? 0 : std::min(groupMetrics.horizontalAdvance(group) + 1, (right - left) / 2);
  // With no group code the place may use the whole row, 2775 twips. Otherwise it gets what remains
  // after the group and a gap of 120.
  const int placeRoom = group.isEmpty() ? right - left : right - left - gap - groupWidth;
  Location->setText(placeMetrics.elidedText(Location->text(), Qt::ElideRight, placeRoom));
  // One pixel is added to the measured text, but the width never exceeds the room, so the place
  // cannot run into the group.
  const int placeWidth = std::min(placeMetrics.horizontalAdvance(Location->text()) + 1, placeRoom);
  Location->setFixedWidth(placeWidth);
  Location->move(left, Location->y());
  // The group stays at its designed place unless the place text reaches it.
  const int groupLeft = std::min(std::max(CardPx(1440), left + placeWidth + gap), right - groupWidth);
  GroupCode->setText(groupMetrics.elidedText(group, Qt::ElideRight, groupWidth));
  GroupCode->setFixedWidth(groupWidth);
  GroupCode->move(groupLeft, GroupCode->y());
}

void PositionDetail::LoadIcon(const NBRSTManager::Position& p) {
  try {
    // Whatever the new icon is, the previous position's download must not paint over it.
    http_->Interrupt();
    // Cleared after the interrupt and before a new download starts, so an earlier failure does not
    // mark the new icon as failed.
    iconFailed_ = false;
    if (p.Icon >= 0 && p.Icon < Avatars::kCount) {
      ShowIcon("Icon" + QString::number(p.Icon));
    } else if (p.Icon == -1) {
      ShowIcon("Loading");
      const auto address = PictureDownload::WebAddress(QString::fromStdString(p.IconURL));
      if (!address) {
        // Set before raising, because the catch below only reports and would leave "Loading" on
        // the card.
        ShowIcon("Error");
        Platform::Raise(Platform::InvalidArgument, "PositionDetail:LoadIcon",
                        "The icon address \"" + p.IconURL + "\" is not an http or https address.");
      }
      // The address came with the positions feed, so that feed's site named it.
      http_->Get(*address, PictureDownload::TempFile(CardProgramFolder(), p.ID, "_icon"), PositionsFeedAddress());
    } else {
      ShowIcon("Icon0");
    }
  } catch (...) {
    ReportCaught("PositionDetail:LoadIcon");
  }
  IconImage->repaint();
}

// Remembers the key along with the picture, so iconShown_ tells which icon is on the card. A
// downloaded picture does not pass through here; HTTP1_Disconnected sets its key itself.
void PositionDetail::ShowIcon(const QString& key) {
  iconShown_ = key;
  IconImage->setPixmap(Avatars::ByKey(key, CardPx(kIconSize)));
}

void PositionDetail::HTTP1_Disconnected() {
  try {
    if (iconFailed_) {
      ShowIcon("Error");
    } else {
      const QImage picture = http_->LoadPicture();
      // A download can finish without error and still not hold a readable picture, so this case
      // gets the error icon as well.
      if (picture.isNull()) {
        ShowIcon("Error");
      } else {
        iconShown_ = "Custom";
        IconImage->setPixmap(QPixmap::fromImage(
            picture.scaled(CardPx(kIconSize), CardPx(kIconSize), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      }
    }
    IconImage->repaint();
  } catch (...) {
    ReportCaught("PositionDetail:HTTP1_Disconnected");
  }
  // Sent after the catch, so listeners hear that the icon is finished whether it was shown,
  // replaced by the error icon or failed with an exception.
  emit IconFinished();
}

void PositionDetail::BeforeClose() { http_->Interrupt(); }

bool PositionDetail::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    auto* label = qobject_cast<QLabel*>(watched);
    // Swallows the press, so a click on the icon does not reach the card's own handling.
    if (label == IconImage) return true;  // the icon has no click
    const std::pair<QLabel*, void (PositionDetail::*)()> links[] = {{Email, &PositionDetail::Email_Click},
                                                                   {Website, &PositionDetail::Website_Click},
                                                                   {Chat, &PositionDetail::Chat_Click},
                                                                   {Webcam, &PositionDetail::Webcam_Click}};
    for (const auto& [link, click] : links)
      if (label == link) {
        if (link->isEnabled()) (this->*click)();
        return true;
      }
  }
  return CardFrame::eventFilter(watched, event);
}

// ---- Links ----

void PositionDetail::Email_Click() {
  try {
    const auto url = MailAddress(mEmail);
    if (!url)
      Platform::Raise(Platform::InvalidArgument, "PositionDetail:Email_Click",
                      "The e-mail address \"" + mEmail + "\" is refused: it holds more than an address.");
    // With no opener set, nothing happens and no error is raised; Chat_Click treats the same case
    // as a failure.
    if (LinkSlot().OpenLink) LinkSlot().OpenLink(*url);
  } catch (...) {
    ReportCaught("PositionDetail:Email_Click");
  }
}

void PositionDetail::Website_Click() {
  try {
    // The address came from another user, so it is checked when used: one that is not http or
    // https is reported and not opened.
    const auto url = PictureDownload::WebAddress(QString::fromStdString(mWebsiteURL));
    if (!url)
      Platform::Raise(Platform::InvalidArgument, "PositionDetail:Website_Click",
                      "The web site \"" + mWebsiteURL + "\" is not an http or https address.");
    if (GetCardHost().OpenURL) GetCardHost().OpenURL(url->toString(QUrl::FullyEncoded).toStdString());
  } catch (...) {
    ReportCaught("PositionDetail:Website_Click");
  }
}

void PositionDetail::Chat_Click() {
  // Built outside the try block because the catch needs it too.
  const std::string source = "PositionDetail:Chat_Click:" + mChatID;
  try {
    const auto url = ChatAddress(mChatID);
    if (!url)
      Platform::Raise(Platform::InvalidArgument, source, "The chat contact \"" + mChatID + "\" is refused.");
    // A missing opener and an opener that returns false end the same way: the error is reported
    // and then the user gets the warning.
    if (!LinkSlot().OpenLink || !LinkSlot().OpenLink(*url))
      Platform::Raise(429, source, "No chat program handles \"" + url->toString().toStdString() + "\".");
  } catch (...) {
    ReportCaught(source);
    if (LinkSlot().Warn)
      LinkSlot().Warn("Chat Client", "Unable to start chat. Make sure you are signed in to MSN Messenger.");
  }
}

void PositionDetail::Webcam_Click() {
  try {
    // This card is hidden first. Its position, size and texts are still read below, so hiding must
    // not reset them.
    HideCard();
    WebcamDetail& webcam = SingleCard<WebcamDetail>::Get();
    webcam.SetBackground(mBackgroundKey);
    const Corner at = WebcamPlace(mBackgroundKey, Left(), Top(), Width(), Height(), webcam.Width(), webcam.Height());
    webcam.SetLeft(at.Left);
    webcam.SetTop(at.Top);
    webcam.ShowWebcam(Callsign->text().toStdString(), mPositionID, mWebcamURL);
  } catch (...) {
    ReportCaught("PositionDetail:Webcam_Click");
  }
}

// ---- Rules ----

QColor PositionDetail::AgeColor(Platform::Date reportUtc, Platform::Date nowUtc) {
  const std::int64_t minutes = Platform::BoundariesCrossed(Platform::DateUnit::Minute, reportUtc, nowUtc);
  return minutes < 60 ? QColor(0, 128, 0) : QColor(128, 0, 0);
}

std::optional<QUrl> PositionDetail::MailAddress(const std::string& email) { return PeerAddress("mailto", email); }

std::optional<QUrl> PositionDetail::ChatAddress(const std::string& contact) { return PeerAddress("xmpp", contact); }

// Lines the webcam card up with the corner of this card that the background key names: "Down" at
// the start aligns the bottom edges and "Right" anywhere aligns the right edges, otherwise top and
// left are kept. With a left of 1000, a width of 3000 and a webcam 3500 wide, a "Right" key gives
// 500.
PositionDetail::Corner PositionDetail::WebcamPlace(const std::string& key, double left, double top, double width,
                                               double height, double webcamWidth, double webcamHeight) {
  const bool down = key.rfind("Down", 0) == 0;
  const bool right = key.find("Right") != std::string::npos;
  return {right ? left + width - webcamWidth : left, down ? top + height - webcamHeight : top};
}

}  // namespace NBRClient
