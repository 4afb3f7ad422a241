// Page 2: the proxy server, the firewall and where the download engine listens. Any edit of
// these twelve fields marks the connection changed, so that Apply restarts the engine.
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ConfigForm.h"
#include "ConfigurationManager.h"
#include "PageLayout.h"
#include "PlainText.h"
#include "SettingsInput.h"

namespace NBRClient {

namespace {

using PageLayout::Named;

// Plain pointers to the controls of one server box. The widgets belong to their Qt parents, so
// copying this struct copies no control.
struct ServerControls {
  QCheckBox* Use;
  QLineEdit* Server;
  QLineEdit* Port;
  QLineEdit* User;
  QLineEdit* Password;
};

// Server and Fill handle the proxy and the firewall alike. Of the twelve fields, the DLE port
// alone is stored as a number, so it is the one that Check has to try out.
class ConnectionPage : public ConfigPage {
 public:
  explicit ConnectionPage(ConfigForm& form) : form_(form) {
    auto* layout = new QVBoxLayout(form.Frame(2));
    proxy_ = Server(layout, "Proxy Server", "Use Proxy Server", "ConnProxy");
    firewall_ = Server(layout, "Firewall", "Use Firewall", "ConnFirewall");
    auto* engine = new QFormLayout;
    ConnUDPServerText = Named<QLineEdit>("ConnUDPServerText");
    ConnUDPPortText = Named<QLineEdit>("ConnUDPPortText");
    engine->addRow(PlainLabel("DLE Server:"), ConnUDPServerText);
    engine->addRow(PlainLabel("Port:"), ConnUDPPortText);
    layout->addLayout(engine);
    layout->addStretch();
    // Server has already hooked up its own boxes. Two groups of a tick and four texts, plus these
    // two, make the twelve watched fields.
    for (QLineEdit* box : {ConnUDPServerText, ConnUDPPortText}) Watch(box);
  }

  void Load() override {
    const NBRConfig::ConnConfig& conn = *form_.Config().ConnConfig;
    // setText fires textChanged, which marks the connection changed. The reset at the end must
    // therefore stay behind the last fill, or opening the dialog would count as an edit.
    Fill(proxy_, conn.UseProxy, conn.ProxyServer, conn.ProxyPort, conn.ProxyUsername, conn.ProxyPassword);
    Fill(firewall_, conn.UseFirewall, conn.FirewallServer, conn.FirewallPort, conn.FirewallUsername,
         conn.FirewallPassword);
    ConnUDPServerText->setText(QString::fromStdString(conn.UDPServerHost));
    ConnUDPPortText->setText(QString::number(conn.UDPServerPort));
    // Filling the fields is no edit.
    form_.SetConnectionChanged(false);
  }

  // The number is thrown away. What counts is that a text ToLong cannot convert raises here, while
  // no page has yet written anything.
  void Check() override { SettingsInput::ToLong(ConnUDPPortText->text(), "DLE Server Port"); }

  void Save() override {
    // A reference into the live configuration, not a copy. Writing app.config is left to the
    // dialog once the pages have saved.
    NBRConfig::ConnConfig& conn = *form_.Config().ConnConfig;
    conn.UseProxy = proxy_.Use->isChecked();
    conn.ProxyServer = proxy_.Server->text().toStdString();
    conn.ProxyPort = proxy_.Port->text().toStdString();
    conn.ProxyUsername = proxy_.User->text().toStdString();
    conn.ProxyPassword = proxy_.Password->text().toStdString();
    conn.UseFirewall = firewall_.Use->isChecked();
    conn.FirewallServer = firewall_.Server->text().toStdString();
    conn.FirewallPort = firewall_.Port->text().toStdString();
    conn.FirewallUsername = firewall_.User->text().toStdString();
    conn.FirewallPassword = firewall_.Password->text().toStdString();
    conn.UDPServerHost = ConnUDPServerText->text().toStdString();
    // Check has already converted this same text, so a bad port is met before the assignments
    // above have begun.
    conn.UDPServerPort = SettingsInput::ToLong(ConnUDPPortText->text(), "DLE Server Port");
  }

 private:
  // Builds one captioned group and returns its controls. The prefix keeps the object names of the
  // two groups apart: "ConnProxy" gives "ConnProxyCheck" and "ConnProxyPortText", "ConnFirewall"
  // gives "ConnFirewallCheck" and so on.
  ServerControls Server(QVBoxLayout* page, const char* title, const char* useCaption, const std::string& prefix) {
    auto* frame = new QGroupBox(title);
    auto* layout = new QFormLayout(frame);
    auto name = [&prefix](const char* suffix) { return prefix + suffix; };
    // The values are matched to the fields of ServerControls by position. Four of them have the
    // same type, so a changed order would still compile and would put texts under the wrong
    // setting.
    ServerControls c{Named<QCheckBox>(name("Check").c_str(), useCaption), Named<QLineEdit>(name("ServerText").c_str()),
                     Named<QLineEdit>(name("PortText").c_str()), Named<QLineEdit>(name("UserText").c_str()),
                     Named<QLineEdit>(name("PasswordText").c_str())};
    // Passwords are typed unseen.
    c.Password->setEchoMode(QLineEdit::Password);
    layout->addRow(c.Use);
    layout->addRow(PlainLabel("Address:"), PageLayout::Pair(c.Server, Labelled("Port:", c.Port)));
    layout->addRow(PlainLabel("Username:"), PageLayout::Pair(c.User, Labelled("Password:", c.Password)));
    page->addWidget(frame);
    // clicked comes from the user's click and not from setChecked, so Fill can set the tick
    // without marking an edit.
    QObject::connect(c.Use, &QCheckBox::clicked, [this] { form_.SetConnectionChanged(true); });
    for (QLineEdit* box : {c.Server, c.Port, c.User, c.Password}) Watch(box);
    return c;
  }

  // Puts a caption and its control into one widget, so that Pair can take them as a single item.
  // The zero margins keep the nested row level with its neighbour.
  static QWidget* Labelled(const char* caption, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PlainLabel(caption));
    layout->addWidget(control, 1);
    return row;
  }

  // textChanged also fires when code sets the text, unlike textEdited. Load relies on its final
  // reset because of this.
  void Watch(QLineEdit* box) {
    QObject::connect(box, &QLineEdit::textChanged, [this] { form_.SetConnectionChanged(true); });
  }

  static void Fill(const ServerControls& c, bool use, const std::string& server, const std::string& port,
                   const std::string& user, const std::string& password) {
    c.Use->setChecked(use);
    c.Server->setText(QString::fromStdString(server));
    c.Port->setText(QString::fromStdString(port));
    c.User->setText(QString::fromStdString(user));
    c.Password->setText(QString::fromStdString(password));
  }

  // The dialog owns its pages, so it outlives this reference.
  ConfigForm& form_;
  ServerControls proxy_{};
  ServerControls firewall_{};
  QLineEdit* ConnUDPServerText;
  QLineEdit* ConnUDPPortText;
};

}  // namespace

// The class is local to this file, and the factory list reaches it through this function.
std::unique_ptr<ConfigPage> MakeConnectionPage(ConfigForm& form) { return std::make_unique<ConnectionPage>(form); }

}  // namespace NBRClient
