/*
 * Runs the update question as a small state machine. The timer opens a connection to the first
 * host, the connect event sends the request, and the first read takes the last two lines of the
 * reply as address and version. A failed connect moves on to the second host. The handlers share
 * m_state and VerCheckServerIndex, and the state decides whether an event still counts.
 */
#include "update/version_check.h"

#include "platform/error.h"
#include "platform/inttext.h"

#include <utility>

#ifndef MOSSVANE_UPDATE_HOST_PRIMARY
#error "MOSSVANE_UPDATE_HOST_PRIMARY is set by the build"
#endif
#ifndef MOSSVANE_UPDATE_HOST_FALLBACK
#error "MOSSVANE_UPDATE_HOST_FALLBACK is set by the build"
#endif

namespace update {

ServerTable buildServers()
{
    return {MOSSVANE_UPDATE_HOST_PRIMARY, MOSSVANE_UPDATE_HOST_FALLBACK};
}

std::vector<std::string> splitLines(std::string_view text)
{
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);

    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        // Empty lines are kept: "a\r\n\r\nb" gives "a", "" and "b".
        lines.emplace_back(text.substr(start, i - start));
        // CR LF is one break; LF CR is two.
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2u : 1u;
        start = i;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::int32_t StrToIntOrZero(const std::string& text)
{
    if (text.empty())
        return 0;
    if (const auto value = platform::strToInt(text))
        return *value;
    throw platform::AppError("'" + text + "' is not a valid integer value");
}

std::string newVersionMessage(const std::string& version, int ownVersion)
{
    const std::string own = std::to_string(ownVersion);
    std::string text;
    for (const std::string_view piece :
         {std::string_view("Version "), std::string_view(version), std::string_view(" of Mossvane is out."),
          std::string_view("\r\n"), std::string_view("You are currently using version "), std::string_view(own),
          std::string_view("."), std::string_view("\r\n"),
          std::string_view("Do you want to go to the homepage to download the latest version ?")})
        text += piece;
    return text;
}

namespace {

// Only text is folded, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool isWebAddress(std::string_view address)
{
    for (const char c : address) {
        // Where char is signed, bytes from 0x80 up would be negative and count as blanks without
        // the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    std::string_view rest;
    if (startsWithNoCase(address, "http://"))
        rest = address.substr(7);
    else if (startsWithNoCase(address, "https://"))
        rest = address.substr(8);
    else
        return false;
    // "http:///etc/passwd" names no host: it is a local path in disguise.
    return !rest.empty() && rest.front() != '/' && rest.front() != '\\' && rest.front() != '?' && rest.front() != '#';
}

// Calls neither reference, since VersionCheckQt passes itself here while still under construction.
// Both must outlive this object.
VersionCheck::VersionCheck(VersionCheckClient& client, VersionCheckWindow& window, ServerTable servers, int ownVersion,
                           std::uint16_t port)
    : m_client(client)
    , m_window(window)
    , VerCheckServers(std::move(servers))
    , m_ownVersion(ownVersion)
    , m_port(port)
{
}

void VersionCheck::tryServer(State trying)
{
    // The state goes first: a client may report the failure from within open.
    m_state = trying;
    // False ends the check without asking the fallback. If an error event inside open has already
    // moved the state on, that newer state stands.
    if (!m_client.open(VerCheckServers[static_cast<std::size_t>(VerCheckServerIndex)], m_port) && m_state == trying)
        m_state = State::Done;
}

void VersionCheck::tmr_VerCheckTimer()
{
    // Once per program start.
    if (m_state != State::Waiting)
        return;
    tryServer(State::TryingPrimary);
}

void VersionCheck::cs_VerCheckConnect()
{
    if (m_state != State::TryingPrimary && m_state != State::TryingFallback)
        return;
    m_state = State::Connected;
    m_client.send(kVersionRequest);
}

void VersionCheck::cs_VerCheckRead(std::string_view bytes)
{
    if (m_state != State::Connected)
        return;
    // Done and the close come before the reply is judged: StrToIntOrZero may throw, and a read
    // event arriving while the modal box is up must find the check finished.
    m_state = State::Done;
    const std::vector<std::string> lines = splitLines(bytes.substr(0, kMaxReply));
    m_client.close();

    if (lines.size() < 2)
        return;
    const std::string& address = lines[lines.size() - 2];
    const std::string& version = lines.back();
    if (version.empty() || version == "[error]")
        return;
    if (StrToIntOrZero(version) <= m_ownVersion)
        return;
    offer(address, version);
}

void VersionCheck::offer(const std::string& address, const std::string& version)
{
    if (m_window.confirm(newVersionMessage(version, m_ownVersion)) && isWebAddress(address))
        m_window.openAddress(address);
}

void VersionCheck::cs_VerCheckError(ErrorEvent event, int& errorCode)
{
    errorCode = 0;
    // A failed name lookup arrives from VersionCheckQt as General, so it ends here without a
    // fallback. Waiting is left alone so that the timer can still start the check.
    if (event != ErrorEvent::Connect || m_state == State::Connected) {
        if (m_state != State::Waiting)
            m_state = State::Done;
        return;
    }
    if (m_state == State::TryingPrimary) {
        // Set first, because tryServer picks the host by this index.
        VerCheckServerIndex = 1;
        tryServer(State::TryingFallback);
    } else if (m_state == State::TryingFallback) {
        VerCheckServerIndex = 0;
        m_state = State::Done;
    }
}

} // namespace update
