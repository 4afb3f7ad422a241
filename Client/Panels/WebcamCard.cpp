#include "WebcamCard.h"

#include <cmath>
#include <utility>

#include <QLabel>
#include <QTimer>

#include "ClientContext.h"
#include "PictureDownload.h"
#include "PlainText.h"
#include "Util.h"

namespace NBRClient {
namespace {


CardFrame::Design WebcamDesign() {
  CardFrame::Design design;
  design.Width = 4050;
  design.Height = 3840;
  design.Alpha = 255;
  design.CloseLeft = 3645;
  design.CloseTop = 330;
  design.Background = CardFrame::Click::Unload;
  design.CloseHot = CardFrame::Click::Unload;
  return design;
}

Platform::Date UtcNow() { return ClientContext::Instance().Clock().UtcNow(); }

}  // namespace

WebcamDetail::WebcamDetail() : CardFrame(WebcamDesign()) {
  http_ = new PictureDownload(this);
  WebcamPic = PlainLabel(this);
  WebcamPic->setScaledContents(true);
  WebcamPic->setFrameShape(QFrame::Box);
  WebcamPic->setFixedSize(CardPx(3750), CardPx(2820));
  MoveTo(WebcamPic, 135, 600);
  HideOnClick(WebcamPic);
  ShowCloseOnMove(WebcamPic);

  Webcam = MakeLabel("Webcam", 120, 360, 2655, 210, 8.25, true);
  SetColor(Webcam, Qt::black);
  // The shadow first, so that the caption lies over it. Right-aligned at the picture's right,
  // they reach over most of the picture so that the longest caption shows whole.
  LastReport2 = MakeLabel("Loading...", 255, 645, 3555, 210, 8.25, true);
  LastReport = MakeLabel("Loading...", 240, 630, 3555, 210, 8.25, true);
  for (QLabel* caption : {LastReport2, LastReport}) {
    caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The caption lies over the picture: a click there is a click on the picture.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The title has no click of its own, and its click is not the background's.
  Webcam->setAttribute(Qt::WA_NoMousePropagation);
  SetColor(LastReport2, Qt::black);
  SetColor(LastReport, QColor(255, 255, 0));
  PicButtonHot->raise();
  PicButton->raise();

  Timer1 = new QTimer(this);
  Timer1->setInterval(kCheckMs);
  connect(Timer1, &QTimer::timeout, this, &WebcamDetail::Timer1_Timer);
  connect(http_, &PictureDownload::Headers, this, &WebcamDetail::HTTP1_Header);
  connect(http_, &PictureDownload::Error, this, &WebcamDetail::HTTP1_Error);
  connect(http_, &PictureDownload::Disconnected, this, &WebcamDetail::HTTP1_Disconnected);
}

WebcamDetail::~WebcamDetail() { http_->Interrupt(); }

void WebcamDetail::SetCaption(const std::string& text) {
  SetText(LastReport, text);
  SetText(LastReport2, text);
}

void WebcamDetail::ShowWebcam(const std::string& callsign, const std::string& id, const std::string& address) {
  try {
    SetText(Webcam, callsign + "'s Webcam");
    SetCaption("Loading...");
    WebcamPic->hide();
    FinishShow();
    // Another user's webcam: the previous user's transfer and wait end here.
    Timer1->stop();
    http_->Interrupt();
    failed_ = false;
    const auto url = PictureDownload::WebAddress(QString::fromStdString(address));
    if (!url)
      Platform::Raise(Platform::InvalidArgument, "WebcamDetail:ShowWebcam",
                      "\"" + address + "\" is not an http or https address.");
    // The address came with the positions feed, so that feed's site named it.
    http_->Get(*url, PictureDownload::TempFile(CardProgramFolder(), id, "_webcam"), PositionsFeedAddress());
  } catch (...) {
    ReportCaught("WebcamDetail:ShowWebcam(URL=" + address + ")");
  }
}

void WebcamDetail::HTTP1_Disconnected(int status) {
  try {
    // A failed transfer left no file: its reason was told, not a missing picture's.
    const QImage picture = std::exchange(failed_, false) ? QImage() : http_->LoadPicture();
    // A file that is no picture shows as an empty picture; the next refresh tries again.
    if (picture.isNull())
      WebcamPic->clear();
    else
      WebcamPic->setPixmap(QPixmap::fromImage(picture));
    WebcamPic->show();
    mLastPicture = UtcNow();
    if (isVisible()) Timer1->start();
  } catch (...) {
    SetCaption("Error downloading (" + std::to_string(status) + ").");
  }
  emit PictureFinished();
}

void WebcamDetail::HTTP1_Error(int code, const QString& why) {
  failed_ = true;
  SetCaption("Error downloading (" + std::to_string(code) + ").");
  ReportError("WebcamDetail:HTTP1_Error", Platform::Error(code, "WebcamDetail:HTTP1_Error", why.toStdString()));
}

void WebcamDetail::HTTP1_Header(const QDateTime& lastModified) {
  // A date that does not read leaves the caption as it is.
  if (!lastModified.isValid()) return;
  const Platform::Date utc = Platform::FromUnixSeconds(static_cast<double>(lastModified.toSecsSinceEpoch()));
  SetCaption(Util::FormatTimePast(utc));
}

void WebcamDetail::Timer1_Timer() {
  try {
    if (Platform::BoundariesCrossed(Platform::DateUnit::Second, mLastPicture, UtcNow()) <= kRefreshSeconds) return;
    SetCaption("Refreshing...");
    Timer1->stop();
    http_->Get(http_->Address(), http_->Target(), http_->NamedBy());
  } catch (...) {
    SetCaption("Error downloading (1).");
  }
}

void WebcamDetail::hideEvent(QHideEvent* event) {
  // A hidden card neither waits nor fetches; showing a webcam starts afresh.
  Timer1->stop();
  http_->Interrupt();
  CardFrame::hideEvent(event);
}

}  // namespace NBRClient
