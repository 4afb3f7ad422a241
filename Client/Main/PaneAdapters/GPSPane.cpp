/*
 * Fills the GPS window's Host with the receiver record, the simulator command and callbacks that
 * hold the form by reference, so the form must outlive the pane.
 */
#include "GPSPane.h"

#include "GPSWindow.h"
#include "MainForm.h"

namespace NBRClient {

QWidget* MakeGPSWindow(MainForm& form) {
  GPSWindow::Host host;
  host.GPS = form.GPS;
  host.cmdGPSTest = form.dsMain.FindCommand("GPSTest");
  host.cmdGPSActivate_Click = [&form] { form.cmdGPSActivate_Click(); };
  host.ShowGPSSettings = [&form] { form.cmdGPSConfigure_Click(); };
  host.Window_KeyDown = [&form](int key, int shift) { form.Window_KeyDown(key, shift); };
  return new GPSWindow(std::move(host));
}

}  // namespace NBRClient
