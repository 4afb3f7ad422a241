// Finding and opening the GDAL module (GisFiles.h).
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "Error.h"
#include "GisFiles.h"
#include "LoadableModule.h"

namespace MapKit {

namespace {

constexpr const char* kModuleName = "libMapKitGdal.so";

// Long enough that the files of one map style, opened in a row, share one database opening.
constexpr int kProjectionCachesKeptMs = 3000;

// Held only while the module is opened, so two threads that ask first at the same moment open it
// once.
std::mutex loading;
// Null until Gis() has opened the module; once set it is not reset here, so later calls read it
// without the lock.
std::atomic<GisFiles*> loaded{nullptr};

// Runs only on the application's thread, since the timer needs that thread's event loop; a call
// from another thread schedules nothing.
void ReleaseProjectionCachesWhenIdle() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  static QTimer* timer = nullptr;
  if (!timer) {
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setInterval(kProjectionCachesKeptMs);
    QObject::connect(timer, &QTimer::timeout, [] { ReleaseProjectionCaches(); });
    // The timer is a child of the application and is deleted with it; clearing the pointer lets a
    // later application get a new one.
    QObject::connect(app, &QObject::destroyed, [] { timer = nullptr; });
  }
  // Starting a running timer begins its wait again: calls at 0 s and 2 s release the caches once,
  // at 5 s.
  timer->start();
}

}  // namespace

GisFiles& OpenGisModule(const std::string& path) {
  // Never closed: GDAL keeps drivers and caches that must not outlive their code.
  const Platform::ModuleEntry module = Platform::OpenModuleEntry(path, kGisFilesEntryName);
  if (!module.failure.empty())
    throw Error(NotFound, "The GIS file reader \"" + path + "\" cannot be loaded: " + module.failure +
                              ". GIS files other than pictures cannot be opened.");
  auto entry = reinterpret_cast<GisFilesEntry>(module.address);
  GisFiles* files = entry ? entry(kGisFilesVersion) : nullptr;
  if (!files)
    throw Error(NotFound, "The GIS file reader \"" + path + "\" is not one of this program's build (it does not answer " +
                              kGisFilesEntryName + "). GIS files other than pictures cannot be opened.");
  return *files;
}

std::string GisModulePath() { return Platform::BesideLibraryOf(reinterpret_cast<const void*>(&GisModulePath), kModuleName); }

GisFiles& Gis() {
  GisFiles* files = loaded.load();
  if (!files) {
    std::lock_guard lock(loading);
    // Another thread may have opened the module while this one waited for the lock. When opening
    // throws, the pointer stays null and the next call tries again.
    files = loaded.load();
    if (!files) {
      files = &OpenGisModule(GisModulePath());
      loaded.store(files);
    }
  }
  ReleaseProjectionCachesWhenIdle();
  return *files;
}

void ReleaseProjectionCaches() {
  if (GisFiles* files = loaded.load()) files->ReleaseProjectionCaches();
}

}  // namespace MapKit
