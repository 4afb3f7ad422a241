#pragma once
// The map window's legend download: one GET of a legend picture into a local file, run
// beside the window so the map stays responsive, with Disconnected raised on the window's
// thread when the transfer has ended. Every hop is walked by the download component
// (HopWalk.h): http and https only, redirects too, through the proxy setting given or else the
// environment's, and no site elsewhere leads it to this machine. The size is capped, and the
// target file is written only for a 2xx reply whose body is a picture: a failed or refused
// transfer leaves nothing behind that would be taken for the legend later.
#include <QObject>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "HopWalk.h"

namespace NBRClient {

class LegendDownload : public QObject {
  Q_OBJECT

 public:
  using Proxy = NBRDownload::WebProxy;
  static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

  explicit LegendDownload(QObject* parent = nullptr);
  ~LegendDownload() override;

  // Starts the GET of `url` (an address of the user's catalog) into `target`, through `proxy`,
  // or the environment's proxy where none is given; a transfer under way is cancelled first.
  void Start(const std::string& url, const std::filesystem::path& target, std::unique_ptr<Proxy> proxy);
  // Ends a transfer under way without raising Disconnected.
  void Cancel();
  bool Busy() const { return worker_.joinable() && !finished_->load(); }

  const std::string& URL() const { return url_; }
  const std::filesystem::path& LocalFile() const { return target_; }
  // Empty after a transfer that stored the picture; else why nothing was stored.
  const std::string& LastError() const { return error_; }

 signals:
  void Disconnected();

 private:
  void Finish(const std::string& error);

  std::string url_;
  std::filesystem::path target_;
  std::string error_;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(true);
  std::uint64_t generation_ = 0;
};

}  // namespace NBRClient
