#include "update/version_check_qt.h"

#include <QTcpSocket>
#include <QTimer>

#include <exception>
#include <string_view>
#include <utility>

namespace update {

VersionCheckQt::VersionCheckQt(QObject* parent, int ownVersion, Ask ask, Open open, Fail fail,
                               VersionCheckOptions options)
    : QObject(parent)
    , m_ask(std::move(ask))
    , m_open(std::move(open))
    , m_fail(std::move(fail))
    , m_timer(new QTimer(this))
    , m_socket(new QTcpSocket(this))
    , m_check(*this, *this, std::move(options.servers), ownVersion, options.port)
{
    m_timer->setObjectName(QStringLiteral("tmr_VerCheck"));
    m_socket->setObjectName(QStringLiteral("cs_VerCheck"));
    // Qt reads no more than this into the socket's buffer, so a peer that
    // floods us cannot make the reply grow past what the check keeps.
    m_socket->setReadBufferSize(static_cast<qint64>(kMaxReply));

    connect(m_timer, &QTimer::timeout, this, [this] {
        // The system's timer may still come a millisecond early by our own
        // clock (so it does under Wine); the question never does.
        const qint64 left = m_intervalMs - m_sinceCreation.elapsed();
        if (left > 0) {
            m_timer->start(static_cast<int>(left));
            return;
        }
        m_timer->setInterval(m_intervalMs);
        run([this] { m_check.tmr_VerCheckTimer(); });
    });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_connected = true;
        run([this] { m_check.cs_VerCheckConnect(); });
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_socket->read(static_cast<qint64>(kMaxReply));
        const std::string_view reply(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        run([&] { m_check.cs_VerCheckRead(reply); });
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, &VersionCheckQt::socketError);

    m_timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the first question must not.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_intervalMs = options.intervalMs;
    m_timer->setInterval(m_intervalMs);
    m_sinceCreation.start();
    m_timer->start();
}

VersionCheckQt::~VersionCheckQt()
{
    // The socket is a child and goes with us; it must not report to a check
    // that is already gone.
    m_socket->disconnect(this);
    m_socket->abort();
}

template <typename Handler>
void VersionCheckQt::run(Handler&& handler)
{
    // No exception crosses Qt's event loop.
    try {
        handler();
    } catch (const std::exception& e) {
        if (m_fail)
            m_fail(QString::fromLocal8Bit(e.what()));
    }
}

void VersionCheckQt::socketError(QAbstractSocket::SocketError error)
{
    // Before the connection: a name that cannot be looked up is no reason to
    // ask the fallback; everything else means no connection could be made.
    ErrorEvent event = ErrorEvent::General;
    if (!m_connected)
        event = error == QAbstractSocket::HostNotFoundError ? ErrorEvent::General : ErrorEvent::Connect;
    else
        event = error == QAbstractSocket::RemoteHostClosedError ? ErrorEvent::Disconnect : ErrorEvent::Receive;
    // Qt has no system error number to give; any non-zero value stands for one.
    int code = 1;
    run([&] { m_check.cs_VerCheckError(event, code); });
    if (code != 0 && m_fail)
        m_fail(m_socket->errorString());
}

namespace {

// Names under .invalid can never resolve; a build that sets no update host
// uses them, and asks no name server about them either.
bool isReservedInvalidName(const std::string& host)
{
    std::string name = host;
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    for (char& c : name)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    constexpr std::string_view kInvalid = "invalid";
    return name == kInvalid
        || (name.size() > kInvalid.size() && name.ends_with(kInvalid)
            && name[name.size() - kInvalid.size() - 1] == '.');
}

} // namespace

bool VersionCheckQt::open(const std::string& host, std::uint16_t port)
{
    if (host.empty() || isReservedInvalidName(host))
        return false;
    // Qt asks that a socket is not reopened from within its own error signal,
    // so the attempt starts from the event loop.
    const QString name = QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size()));
    QTimer::singleShot(0, this, [this, name, port] {
        m_connected = false;
        m_socket->abort();
        m_socket->connectToHost(name, port);
    });
    return true;
}

void VersionCheckQt::send(const std::string& bytes)
{
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void VersionCheckQt::close()
{
    // What arrives later is lost, so there is nothing to wait for.
    m_socket->abort();
}

bool VersionCheckQt::confirm(const std::string& text)
{
    return m_ask && m_ask(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

void VersionCheckQt::openAddress(const std::string& address)
{
    const QUrl url(QString::fromLocal8Bit(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    if (!m_open || !url.isValid() || url.host().isEmpty())
        return;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        m_open(url);
}

} // namespace update
