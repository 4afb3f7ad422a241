/*
 * Shows the detection form through the caller's prompt, which also carries the form's notices,
 * then reads the port the form holds.
 */
#include "GPSAutoDetect.h"

#include "GPSAutoDetectForm.h"
#include "Prompt.h"

namespace NBRClient {

std::int16_t AutoDetectGPSPort(Prompt& prompt, QWidget* owner) {
  GPSAutoDetectForm::Host host;
  host.Inform = [&prompt](QWidget* parent, const QString& title, const QString& text) {
    prompt.Inform(parent, title, text);
  };
  GPSAutoDetectForm form(std::move(host), owner);
  prompt.ShowModal(form);
  return form.mCOMPort;
}

}  // namespace NBRClient
