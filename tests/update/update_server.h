#pragma once

// A stand-in update server on 127.0.0.1 for the version check's tests.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <utility>

class UpdateServer final : public QObject {
public:
    // reply: sent at once when the request's empty line has arrived, then the
    // connection is closed. Without a reply the server accepts and stays silent.
    explicit UpdateServer(QByteArray reply = {}, bool answers = true) : m_reply(std::move(reply)), m_answers(answers)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0)) << m_server.errorString().toStdString();
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(peer, &QTcpSocket::readyRead, this, [this, peer] {
                    m_received += peer->readAll();
                    if (m_answers && m_received.endsWith("\r\n\r\n")) {
                        peer->write(m_reply);
                        peer->disconnectFromHost();
                    }
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    const QByteArray& received() const { return m_received; }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    bool m_answers;
    QByteArray m_received;
    int m_connections = 0;
};

// A port on 127.0.0.1 where nobody listens: a connection to it is refused.
inline quint16 refusingPort()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

inline const QByteArray kRequestBytes = "GET /getversion.php3?program=mossvane HTTP/1.0\r\n\r\n";

inline QString questionFor(const QString& version)
{
    return QStringLiteral("Version %1 of Mossvane is out.\r\nYou are currently using version 101.\r\n"
                          "Do you want to go to the homepage to download the latest version ?")
        .arg(version);
}
