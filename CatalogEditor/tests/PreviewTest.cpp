/*
 * Runs the editor against a local HTTP server and checks how a map picture is downloaded, cached
 * and shown in a preview window. PreviewTest starts the server in SetUp, and a test points a map's
 * URL at it, then starts a transfer through the main form and lets the Qt event loop run until it
 * ends. Results are read from the status text, the files under Temp and Cache, the server's
 * request log and the preview's "Image" layer. Tests about windows and map tools skip the network:
 * they put a frame in the cache or open the map directly.
 */
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>

#include "DocumentForm.h"
#include "DownloadDialogForm.h"
#include "EditorFixture.h"
#include "ImageLayer.h"
#include "MapManager.h"
#include "Peers.h"
#include "Viewer.h"

namespace NBRCatalogEditor::Testing {
namespace {

// The test server of preview_server.py over the demo's map pictures.
class PreviewServer {
 public:
  // Starts the script with the picture folder and the log path, then blocks until its first output
  // line, which carries the port it listens on. No port is passed in, so Address can only be used
  // once the constructor has returned.
  explicit PreviewServer(const std::filesystem::path& log) : log_(log) {
    // Only the error output is passed on to the test's own; standard output stays readable here,
    // because the port arrives on it.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("python3", {QString::fromStdString((std::filesystem::path(NBR_SOURCE_DIR) / "CatalogEditor" / "tests" / "preview_server.py").string()),
                               QString::fromStdString((DemoFolder() / "site" / "maps").string()), QString::fromStdString(log.string())});
    // Each wait lasts at most ten seconds. Throwing here skips the destructor below, but the
    // finished QProcess member is still destroyed and ends a running script itself.
    if (!process_.waitForStarted(10000) || !process_.waitForReadyRead(10000)) throw std::runtime_error("no test server");
    port_ = process_.readLine().trimmed().toInt();
  }
  ~PreviewServer() {
    // The script serves until it is stopped, so it is killed and then waited for; a QProcess
    // destroyed while its program still runs would print a warning and block.
    process_.kill();
    process_.waitForFinished(5000);
  }
  std::string Address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The headers of every request, in order.
  std::vector<std::string> RequestLogs() const {
    // The log is read afresh on each call, so a caller sees the requests made up to now. A log
    // that cannot be opened gives an empty list, so back() on the result needs a request to have
    // been made first.
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  QProcess process_;
  std::filesystem::path log_;
  int port_ = 0;
};

class PreviewTest : public EditorTest {
 protected:
  // The order matters: the base SetUp comes first because the server's log lies in its folder, and
  // the style data is copied before Start brings up the editor that uses it.
  void SetUp() override {
    EditorTest::SetUp();
    server = std::make_unique<PreviewServer>(folder / "requests.log");
    // The base map style of the previews.
    std::filesystem::copy(DemoFolder() / "data", folder / "data", std::filesystem::copy_options::recursive);
    Start(demoCatalog);
    Form().show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The base class is torn down while the server still runs; the server is stopped last.
    EditorTest::TearDown();
    server.reset();
  }
  std::shared_ptr<NBRMap::Map> MapOf(const char* id) { return global->g_MapManager->MapCollection()->Item(id); }
  // Starts the download and runs the event loop until the form reports that none is running, for
  // at most a minute. The last processEvents delivers what the end of the download queued, so
  // callers can check status, dialog and preview at once. A timeout fails the test but returns
  // only from this helper, not from the caller.
  void Download(const char* id) {
    Form().DownloadMap(MapOf(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form().DownloadRunning(); }, 60000));
    QApplication::processEvents();
  }
  // Gives null both when the preview has no layer named "Image" and when that layer is of another
  // type, so callers assert on it before using it where that is in doubt.
  std::shared_ptr<MapKit::ImageLayer> ImageOf(DocumentForm* preview) {
    return std::dynamic_pointer_cast<MapKit::ImageLayer>(preview->GIS().Get("Image"));
  }
  // A cached frame made from a demo picture, as a download leaves it.
  void CacheFrame(const char* id, const char* picture) {
    // Creating a folder that already exists is no error, so a test may cache several frames. The
    // id becomes the file name: "DemoPlains" gives Cache/DemoPlains_1.jpg.
    std::filesystem::create_directories(folder / "Cache");
    QImage(QString::fromStdString((DemoFolder() / "site" / "maps" / picture).string()))
        .save(QString::fromStdString((folder / "Cache" / (std::string(id) + "_1.jpg")).string()), "JPG");
  }

  // Held by pointer because it can only be built once the base SetUp has run, and has to go before
  // the fixture object does.
  std::unique_ptr<PreviewServer> server;
};

TEST_F(PreviewTest, ADownloadLeavesThreeFilesAndOpensThePreview) {
  // The map object is the one the collection holds, so setting its URL here is enough for the
  // download that follows.
  MapOf("DemoPlains")->URL = server->Address("/plains.png");
  Download("DemoPlains");
  EXPECT_EQ(Form().StatusText(), "Download complete.");
  EXPECT_TRUE(std::filesystem::exists(folder / "Temp" / "DemoPlains"));
  // Only sizes are compared: JPEG loses detail, so the pixels would not equal those of the PNG. A
  // file that cannot be read gives an empty size and fails the comparison too.
  const QSize size = QImage(QString::fromStdString((DemoFolder() / "site" / "maps" / "plains.png").string())).size();
  EXPECT_EQ(QImage(QString::fromStdString((folder / "Temp" / "DemoPlains.jpg").string()), "JPG").size(), size);
  EXPECT_EQ(QImage(QString::fromStdString((folder / "Cache" / "DemoPlains_1.jpg").string()), "JPG").size(), size);
  EXPECT_FALSE(Form().DownloadDialog()->isVisible());
  DocumentForm* preview = Form().Preview("DemoPlains");
  ASSERT_TRUE(preview);
  const auto image = ImageOf(preview);
  ASSERT_TRUE(image);
  // The picture lies at the map's own bounds, west edge -105 and north edge 49, not at pixel
  // coordinates.
  EXPECT_DOUBLE_EQ(image->Extent().XMin, -105);
  EXPECT_DOUBLE_EQ(image->Extent().YMax, 49);
  EXPECT_FALSE(image->Picture().isNull());
}

TEST_F(PreviewTest, CredentialsGoOnlyAsAPairAndHeadersOneALine) {
  struct Case {
    const char *username, *password;
    bool sent;
  };
  // An empty string counts as not given: a user without a password, or a password without a user,
  // sends no Authorization header at all, and the download still succeeds.
  const Case cases[] = {{"user", "", false}, {"", "secret", false}, {"user", "secret", true}};
  const auto map = MapOf("DemoPlains");
  map->URL = server->Address("/plains.png");
  // The two blank lines in the middle must be dropped. Sent as they stand, the first would end the
  // header block of the HTTP request, and X-Two would no longer be a header.
  map->Headers = "X-One: 1\r\n\r\n\r\nX-Two: 2\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.username) + "/" + c.password);
    map->Username = c.username;
    map->Password = c.password;
    Download("DemoPlains");
    // Download has waited for the end, so the last log line belongs to this case and not to the
    // one before.
    const std::string request = server->RequestLogs().back();
    // The name is searched with its quotes, as the log writes header names, and the request is
    // printed when the check fails.
    EXPECT_EQ(request.find("\"Authorization\"") != std::string::npos, c.sent) << request;
    EXPECT_NE(request.find(R"(["X-One", "1"])"), std::string::npos) << request;
    EXPECT_NE(request.find(R"(["X-Two", "2"])"), std::string::npos) << request;
    EXPECT_EQ(Form().StatusText(), "Download complete.");
  }
}

// The preview reads the proxy setting as the engine and the client do: a port setting left
// blank, or one that is no port number, leaves the port the address names, and any port
// number is taken (the test proxy's, picked by the system, is above 32767 on Linux).
TEST_F(PreviewTest, APreviewGoesThroughTheProxyAsTheEngineReadsIt) {
  const std::filesystem::path proxyLog = folder / "proxy.log";
  const NBRDownloadTest::ProxyPeer proxy({}, proxyLog);
  const std::string port = std::to_string(proxy.Port());
  // The first two rows carry the port in the address, with a blank setting and with "8080x", which
  // must not be cut down to 8080. The third row has no port in the address and takes it from the
  // setting.
  const struct {
    std::string server;
    std::string port;
  } rows[] = {
      {"127.0.0.1:" + port, ""},
      {"http://127.0.0.1:" + port, "8080x"},
      {"127.0.0.1", port},
  };
  MapOf("DemoPlains")->URL = server->Address("/plains.png");
  // This refers to the running editor's configuration, so each row's values apply to the next
  // download without a restart.
  NBRConfig::ConnConfig& connection = *global->g_ConfigurationManager->ConnConfig;
  connection.UseProxy = true;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.server + " \"" + row.port + "\"");
    connection.ProxyServer = row.server;
    connection.ProxyPort = row.port;
    // The proxy lives through all three rows; without clearing its log the exact comparison below
    // would also see the earlier rows' requests.
    std::filesystem::remove(proxyLog);
    Download("DemoPlains");
    EXPECT_EQ(Form().StatusText().toStdString(), "Download complete.");
    // A proxy is asked for the whole address, not just the path. Exact equality also shows that
    // the picture was requested once and that the request did not go round the proxy.
    EXPECT_EQ(ReadText(proxyLog), server->Address("/plains.png") + "\n");
  }
}

TEST_F(PreviewTest, AnswersWithoutLengthOrWithAnErrorAreHandled) {
  // An answer that does not state its length is still taken as complete and leaves its frame in
  // the cache.
  MapOf("DemoPlains")->URL = server->Address("/nolength/plains.png");
  Download("DemoPlains");
  EXPECT_EQ(Form().StatusText(), "Download complete.");
  EXPECT_TRUE(std::filesystem::exists(folder / "Cache" / "DemoPlains_1.jpg"));

  // Another map is used from here on, since the first now has a cached frame and a preview, and
  // the checks that neither exists would fail for it.
  MapOf("DemoSoutheast")->URL = server->Address("/missing.png");
  Download("DemoSoutheast");
  EXPECT_TRUE(Form().StatusText().startsWith("Error downloading map: ")) << Form().StatusText().toStdString();
  EXPECT_TRUE(Form().StatusText().contains("404"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Cache" / "DemoSoutheast_1.jpg"));
  EXPECT_FALSE(Form().DownloadDialog()->isVisible()) << "the dialog goes with the failure";
  EXPECT_FALSE(Form().Preview("DemoSoutheast"));

  // Only http and https: a local file or another scheme is not fetched.
  MapOf("DemoSoutheast")->URL = "file:///etc/passwd";
  Download("DemoSoutheast");
  // The status already began with "Error downloading map: " after the 404, so the longer text is
  // needed to show that this refusal has its own reason.
  EXPECT_TRUE(Form().StatusText().startsWith("Error downloading map: Only http and https"));
}

TEST_F(PreviewTest, CancelKeepsTheOldFrameAndASecondDownloadWaits) {
  CacheFrame("DemoPlains", "plains.png");
  // The frame's bytes are kept so that the check at the end notices even a rewrite with the same
  // picture.
  const std::string before = ReadText(folder / "Cache" / "DemoPlains_1.jpg");
  MapOf("DemoPlains")->URL = server->Address("/slow/us-states.png");
  // The form is called directly because the Download helper would wait for the end, while this
  // test has to act in the middle of the transfer.
  Form().DownloadMap(MapOf("DemoPlains"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form().StatusText().startsWith("Downloading... "); }, 30000));
  EXPECT_TRUE(Form().DownloadDialog()->isVisible());

  // The second request is refused within the call itself, so the status is checked without running
  // the event loop. The first transfer goes on and can still be cancelled.
  Form().DownloadMap(MapOf("DemoSoutheast"));
  EXPECT_EQ(Form().StatusText(), "Error downloading map: A download is already running.");

  Form().DownloadDialog()->cmdCancel()->click();
  // The click sets the flag at once, but the transfer only ends when the event loop runs, hence
  // the wait that follows.
  EXPECT_TRUE(Form().mCancelDownload);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form().DownloadRunning(); }, 30000));
  QApplication::processEvents();
  EXPECT_EQ(Form().StatusText(), "Error downloading map: Transfer interrupted.");
  EXPECT_EQ(ReadText(folder / "Cache" / "DemoPlains_1.jpg"), before);
  // A cancelled download opens no preview, even though an older frame is there to show.
  EXPECT_FALSE(Form().Preview("DemoPlains"));
}

TEST_F(PreviewTest, OpeningAgainReusesThePreviewAndGridEditsMoveItsPicture) {
  CacheFrame("DemoPlains", "plains.png");
  CacheFrame("DemoSoutheast", "southeast.png");
  global->g_MapManager->OpenMap("DemoPlains");
  global->g_MapManager->OpenMap("DemoSoutheast");
  // The id is matched without regard to case, so "demoplains" brings the existing window forward
  // instead of opening a third.
  global->g_MapManager->OpenMap("demoplains");
  EXPECT_EQ(Form().Docking().DocumentWindows().size(), 2);
  DocumentForm* plains = Form().Preview("DemoPlains");
  ASSERT_TRUE(plains);
  EXPECT_EQ(Form().Docking().Documents()->activeSubWindow()->widget(), plains);
  EXPECT_EQ(Form().Docking().Documents()->activeSubWindow()->windowTitle(), "Plains");
  EXPECT_EQ(plains->GIS().Get("Image")->ZOrder(), 0) << "the refreshed picture is on top";
  ASSERT_TRUE(Form().SelectedMap());
  EXPECT_EQ(Form().SelectedMap()->ID, "DemoPlains") << "the active preview selects its map";

  // The address of the picture is kept, not a copy: if it is unchanged after the edit, the layer
  // was moved without reading the file again.
  const QImage* picture = &ImageOf(plains)->Picture();
  PropertiesWindow& grid = *Form().PropertiesForm();
  grid.PropertyValue(PropertiesWindow::Left)->setText("-110");
  grid.WriteBack();
  EXPECT_DOUBLE_EQ(ImageOf(plains)->Extent().XMin, -110);
  EXPECT_EQ(&ImageOf(plains)->Picture(), picture) << "the decoded picture is kept";
  // The edit goes to the selected map alone; the other preview keeps its west edge.
  EXPECT_DOUBLE_EQ(ImageOf(Form().Preview("DemoSoutheast"))->Extent().XMin, -92);
  grid.Spinner(PropertiesWindow::Top)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // One step of the spinner moves the north edge from 49 to 49.5, and the preview follows without
  // a separate WriteBack.
  EXPECT_DOUBLE_EQ(ImageOf(plains)->Extent().YMax, 49.5);

  Form().resize(1100, 720);
  QApplication::processEvents();
  Command("MapZoom")->trigger();  // a right click zooms out around the picture
  QTest::mouseClick(&plains->GIS(), Qt::RightButton, Qt::NoModifier, plains->GIS().rect().center());
  Form().SetStatus("Ready.");
  QApplication::processEvents();
  // The zoomed previews' frames, drawn on a worker, before the picture is taken.
  for (MapKit::Viewer* map : Form().findChildren<MapKit::Viewer*>()) map->WaitForBackgroundFrame();
  EXPECT_TRUE(Form().grab().save(PicturePath("CatalogEditorPreview.png")));
}

TEST_F(PreviewTest, ZoomClicksCentreAndScale) {
  CacheFrame("DemoPlains", "plains.png");
  global->g_MapManager->OpenMap("DemoPlains");
  DocumentForm* preview = Form().Preview("DemoPlains");
  ASSERT_TRUE(preview);
  MapKit::Viewer& gis = preview->GIS();
  struct Case {
    Qt::MouseButton button;
    double factor;
  };
  // The left button doubles the zoom, the right one halves it, and the middle one only moves the
  // centre, which is why its factor is 1.
  for (const Case& c : {Case{Qt::LeftButton, 2.0}, Case{Qt::RightButton, 0.5}, Case{Qt::MiddleButton, 1.0}}) {
    SCOPED_TRACE(static_cast<int>(c.button));
    Command("MapZoom")->trigger();
    ASSERT_EQ(gis.Mode(), MapKit::XgisZoom);
    // The point lies a third of the way in, away from the centre; a click in the middle would not
    // show whether the view is centred on it.
    const QPoint at(gis.width() / 3, gis.height() / 3);
    // Both values are read before the click, which changes the view, and again in each round,
    // because the same pixel then stands for another place on the map.
    const MapKit::Point target = gis.ScreenToMap(at);
    const double zoom = gis.Zoom();
    QTest::mouseClick(&gis, c.button, Qt::NoModifier, at);
    EXPECT_NEAR(gis.Center().X, target.X, 1e-6);
    EXPECT_NEAR(gis.Center().Y, target.Y, 1e-6);
    EXPECT_NEAR(gis.Zoom(), zoom * c.factor, 1e-9);
  }
  Command("MapDrag")->trigger();
  EXPECT_EQ(gis.Mode(), MapKit::XgisDrag);
  // The tools exclude one another: choosing drag also unticks zoom.
  EXPECT_FALSE(Command("MapZoom")->isChecked());
}

TEST_F(PreviewTest, MapToolsActOnTheActivePreviewOnly) {
  // No frame is cached here; a preview opens even so, and the last one opened is the active one.
  global->g_MapManager->OpenMap("DemoPlains");
  global->g_MapManager->OpenMap("DemoSoutheast");
  DocumentForm* plains = Form().Preview("DemoPlains");
  DocumentForm* southeast = Form().Preview("DemoSoutheast");
  ASSERT_TRUE(plains && southeast);
  EXPECT_TRUE(southeast->bActive);
  EXPECT_FALSE(plains->bActive);
  // The mode is compared with its earlier value, so the test does not depend on which tool a new
  // preview starts with.
  const int before = plains->GIS().Mode();
  Command("MapSelect")->trigger();
  EXPECT_EQ(southeast->GIS().Mode(), MapKit::XgisSelect);
  EXPECT_EQ(plains->GIS().Mode(), before);
}

TEST_F(PreviewTest, ALocalPictureIsShownButNeverDownloaded) {
  const auto map = MapOf("DemoGreatLakes");
  const std::string local = (DemoFolder() / "site" / "maps" / "great-lakes.png").string();
  std::string windows = local;
  // Turns the path into one with backslashes, "/a/b.png" into "\a\b.png". The preview has to turn
  // it back, as the layer's path is compared with the original.
  std::replace(windows.begin(), windows.end(), '/', '\\');
  map->URL = windows;
  global->g_MapManager->OpenMap("DemoGreatLakes");
  DocumentForm* preview = Form().Preview("DemoGreatLakes");
  ASSERT_TRUE(preview);
  ASSERT_TRUE(ImageOf(preview));
  EXPECT_EQ(ImageOf(preview)->Path(), local);
  Form().DownloadMap(map);
  EXPECT_TRUE(Form().StatusText().startsWith("Error downloading map: "));
  // The refusal comes within the call: nothing was started, so there is nothing to wait for.
  EXPECT_FALSE(Form().DownloadRunning());
}

}  // namespace
}  // namespace NBRCatalogEditor::Testing
