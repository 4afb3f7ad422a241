#pragma once
// A real HTTP server on loopback, in the test's own event loop: each path answers with the
// head and body it was given, or misbehaves as told (stops after the head, or sends without
// end). Requests and the bytes sent are counted per path. Bound to a free port of 127.0.0.1,
// or of another loopback address given (127.0.0.2 stands for another machine's in a test).
#include <map>
#include <string>

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace NBRClient::Testing {

class LoopbackHttpServer : public QTcpServer {
 public:
  enum class Mode { Whole, HeadOnly, Endless };
  struct Reply {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
    QByteArray body;
    Mode mode = Mode::Whole;
  };

  explicit LoopbackHttpServer(const QHostAddress& address = QHostAddress::LocalHost) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        ++connections_;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
      }
    });
    listen(address, 0);
  }

  void Set(const QByteArray& path, Reply reply) { replies_[path] = std::move(reply); }
  // An http address of a path on this server.
  QString Url(const QByteArray& path) const {
    return QStringLiteral("http://%1:%2%3").arg(serverAddress().toString()).arg(serverPort()).arg(QString::fromLatin1(path));
  }
  // The same without the scheme, as users type it.
  QString HostAndPath(const QByteArray& path) const {
    return QStringLiteral("%1:%2%3").arg(serverAddress().toString()).arg(serverPort()).arg(QString::fromLatin1(path));
  }
  // Connections taken, whether a request came on them or not.
  int Connections() const { return connections_; }
  int Requests(const QByteArray& path) const {
    const auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
  }
  // Bytes of the answers to a path that have left for the client.
  qint64 Sent(const QByteArray& path) const {
    const auto it = sent_.find(path);
    return it == sent_.end() ? 0 : it->second;
  }

 private:
  void Answer(QTcpSocket* socket) {
    QByteArray& pending = pending_[socket];
    pending += socket->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray line = pending.left(pending.indexOf("\r\n"));
    pending_.erase(socket);
    const QList<QByteArray> words = line.split(' ');
    const QByteArray path = words.size() > 1 ? words[1] : QByteArray("/");
    ++requests_[path];
    const auto it = replies_.find(path);
    if (it == replies_.end()) {
      socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
      return;
    }
    const Reply& reply = it->second;
    connect(socket, &QTcpSocket::bytesWritten, this, [this, path](qint64 bytes) { sent_[path] += bytes; });
    switch (reply.mode) {
      case Mode::Whole:
        socket->write(reply.head + "Content-Length: " + QByteArray::number(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
        break;
      case Mode::HeadOnly:
        // A server that has said everything but the body and then stalls.
        socket->write(reply.head + "Content-Length: 100000\r\nConnection: close\r\n\r\n" + reply.body);
        break;
      case Mode::Endless: {
        socket->write(reply.head + "Connection: close\r\n\r\n");
        auto* pump = new QTimer(socket);
        QPointer<QTcpSocket> guard(socket);
        connect(pump, &QTimer::timeout, socket, [guard] {
          if (guard && guard->state() == QAbstractSocket::ConnectedState && guard->bytesToWrite() < 1 << 20)
            guard->write(QByteArray(64 * 1024, 'x'));
        });
        pump->start(0);
        break;
      }
    }
  }

  std::map<QByteArray, Reply> replies_;
  std::map<QByteArray, int> requests_;
  std::map<QByteArray, qint64> sent_;
  std::map<QTcpSocket*, QByteArray> pending_;
  int connections_ = 0;
};

}  // namespace NBRClient::Testing
