#pragma once

#include "update/version_check.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

class QTcpSocket;
class QTimer;

namespace update {

// What the product fixes and tests change.
struct VersionCheckOptions {
    std::uint16_t port = kUpdatePort;
    int intervalMs = 5000;
    ServerTable servers = buildServers();
};

// Drives the version check from Qt: a single-shot timer and a non-blocking
// TCP socket, both on the thread of the window that owns this object. The
// timer starts counting when this object is created.
class VersionCheckQt final : public QObject, private VersionCheckClient, private VersionCheckWindow {
    Q_OBJECT

public:
    // The confirmation box; true for Yes.
    using Ask = std::function<bool(const QString& text)>;
    // The desktop's open action; given only http and https addresses.
    using Open = std::function<void(const QUrl& address)>;
    // Shows a failure that the check cannot swallow (a version line that is
    // not a number) in the framework's error box.
    using Fail = std::function<void(const QString& message)>;

    // ownVersion: the program's own version number, which a newer one beats.
    VersionCheckQt(QObject* parent, int ownVersion, Ask ask, Open open, Fail fail, VersionCheckOptions options = {});
    ~VersionCheckQt() override;

    const VersionCheck& check() const { return m_check; }
    QTimer* timer() const { return m_timer; }
    QTcpSocket* socket() const { return m_socket; }

private:
    // VersionCheckClient
    bool open(const std::string& host, std::uint16_t port) override;
    void send(const std::string& bytes) override;
    void close() override;
    // VersionCheckWindow
    bool confirm(const std::string& text) override;
    void openAddress(const std::string& address) override;

    void socketError(QAbstractSocket::SocketError error);
    template <typename Handler>
    void run(Handler&& handler);

    Ask m_ask;
    Open m_open;
    Fail m_fail;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_sinceCreation;
    int m_intervalMs = 0;
    QTcpSocket* m_socket = nullptr;
    bool m_connected = false;
    VersionCheck m_check;
};

} // namespace update
