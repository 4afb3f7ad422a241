/*
 * A one-second timer writes random speed, altitude and satellite counts, and a steadily shifted
 * position, into the shared receiver object. The press handler picks the starting position, and
 * each tick moves on from whatever position the receiver then holds. Random numbers come from the
 * host's function or from a generator seeded on first use.
 */
#include "GPSSimulator.h"

#include <QTimer>

#include <cmath>

#include "ClientContext.h"
#include "GPSPosition.h"
#include "SpeedSamples.h"
#include "Util.h"

namespace NBRClient {

GPSSimulator::GPSSimulator(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
  setObjectName("GPSSimulator");
  GPSTestTimer = new QTimer(this);
  GPSTestTimer->setObjectName("GPSTestTimer");
  GPSTestTimer->setInterval(1000);
  connect(GPSTestTimer, &QTimer::timeout, this, [this] { GPSTestTimer_Timer(); });
}

// A simulator that ends with the main window leaves no GPS flag behind.
GPSSimulator::~GPSSimulator() {
  if (Running()) g_GPSActive = false;
}

bool GPSSimulator::Running() const { return GPSTestTimer->isActive(); }

double GPSSimulator::Rnd() {
  if (host_.Random) return host_.Random();
  if (!randomSeeded_) {
    randomSeeded_ = true;
    const Platform::Clock& clock = host_.Clock ? *host_.Clock : ClientContext::Instance().Clock();
    // Days become milliseconds, wrapped below 2^32 because converting a larger double to a 32-bit
    // integer is undefined.
    random_.seed(static_cast<std::uint32_t>(std::fmod(clock.UtcNow() * 86400000.0, 4294967296.0)));
  }
  return random_() / 4294967296.0;  // [0, 1)
}

void GPSSimulator::cmdGPSTest_Click(bool pressed) {
  try {
    if (pressed) {
      if (Running()) return;
      if (host_.ShowWarning) host_.ShowWarning();
      if (host_.GPS) {
        // Latitude falls in [25, 50) and longitude in [-125, -65); draws of 0.5 give 37.5 and -95.
        host_.GPS->latitude(Rnd() * 25 + 25);
        host_.GPS->longitude(Rnd() * 60 - 125);
      }
      GPSTestTimer->start();
      g_GPSActive = true;
    } else {
      GPSTestTimer->stop();
      g_GPSActive = false;
    }
  } catch (...) {
    ReportCaught("GPSSimulator:cmdGPSTest_Click");
  }
}

void GPSSimulator::GPSTestTimer_Timer() {
  if (!host_.GPS) return;
  GPSPosition& gps = *host_.GPS;
  // Each group fails alone: an exception skips the rest of its group, and later groups still run.
  const auto step = [](const std::function<void()>& body) {
    try {
      body();
    } catch (...) {
    }
  };
  step([&] { gps.Speed(static_cast<float>(std::floor(Rnd() * 8 + 63))); });
  step([&] {
    const Platform::Clock& clock = host_.Clock ? *host_.Clock : ClientContext::Instance().Clock();
    gps.DateTime(Util::ToUTC(clock.LocalNow()));
  });
  step([&] { gps.Altitude(std::floor(Rnd() * 76 + 825)); });
  step([&] { gps.Direction(225); });
  step([&] {
    gps.latitude(gps.latitude() - kLatitudeStep);
    gps.longitude(gps.longitude() - kLongitudeStep);
  });
  step([&] {
    gps.SatellitesInView(11);
    // Whole numbers from 6 to 8: a draw of 0.99 gives floor(8.97) = 8.
    gps.SatellitesLocked(static_cast<std::int16_t>(std::floor(Rnd() * 3 + 6)));
  });
  step([&] { gps.Status(GPSPosition::kConnected); });
}

}  // namespace NBRClient
