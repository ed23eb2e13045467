#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// What the check needs of its network client. Every call returns at once;
// progress comes back as the events of VersionCheck.
class VersionCheckClient {
public:
    virtual ~VersionCheckClient() = default;
    // Looks the name up and connects in the background. False only when the
    // attempt cannot even be started.
    virtual bool open(const std::string& host, std::uint16_t port) = 0;
    // Sends the bytes in one piece.
    virtual void send(const std::string& bytes) = 0;
    virtual void close() = 0;
};

// What the check needs of the window.
class VersionCheckWindow {
public:
    virtual ~VersionCheckWindow() = default;
    // The modal confirmation box; true when the user chose Yes.
    virtual bool confirm(const std::string& text) = 0;
    // The desktop's open action. Only ever called with an http or https address.
    virtual void openAddress(const std::string& address) = 0;
};

// The kinds of failure the client reports.
enum class ErrorEvent { General, Send, Receive, Connect, Disconnect, Accept };

// Host names of the primary (0) and the fallback (1) update server.
using ServerTable = std::array<std::string, 2>;

// The servers this build asks, set when it is configured.
ServerTable buildServers();

inline constexpr std::uint16_t kUpdatePort = 80;
inline constexpr const char* kVersionRequest = "GET /getversion.php3?program=mossvane HTTP/1.0\r\n\r\n";
// The most of a reply that is kept; the rest is dropped unread.
inline constexpr std::size_t kMaxReply = 64 * 1024;

// The reply cut into lines: CR, LF and CR LF end a line, LF CR is two breaks,
// a break at the very end adds no line, and a NUL ends the text.
std::vector<std::string> splitLines(std::string_view text);

// The integer value of text, 0 for the empty string. Any other text follows
// platform::strToInt and fails with platform::AppError
// "'<text>' is not a valid integer value".
std::int32_t StrToIntOrZero(const std::string& text);

// The question put to the user when version is newer than ownVersion.
std::string newVersionMessage(const std::string& version, int ownVersion);

// True for an address whose scheme is http or https in any letter case, with a
// host part, and with no blank or control character in it.
bool isWebAddress(std::string_view address);

// The one-shot question to the update server, driven by the window's timer
// and the client's events, all on the window thread.
class VersionCheck final {
public:
    enum class State { Waiting, TryingPrimary, TryingFallback, Connected, Done };

    VersionCheck(VersionCheckClient& client, VersionCheckWindow& window, ServerTable servers, int ownVersion,
                 std::uint16_t port = kUpdatePort);

    void tmr_VerCheckTimer();
    void cs_VerCheckConnect();
    // bytes: everything that could be read when the event was handled.
    void cs_VerCheckRead(std::string_view bytes);
    // errorCode is cleared, so that the client takes the failure no further.
    void cs_VerCheckError(ErrorEvent event, int& errorCode);

    State state() const { return m_state; }
    std::int32_t serverIndex() const { return VerCheckServerIndex; }
    const ServerTable& servers() const { return VerCheckServers; }

private:
    void tryServer(State trying);
    void offer(const std::string& address, const std::string& version);

    VersionCheckClient& m_client;
    VersionCheckWindow& m_window;
    const ServerTable VerCheckServers;
    std::int32_t VerCheckServerIndex = 0;
    const int m_ownVersion;
    const std::uint16_t m_port;
    State m_state = State::Waiting;
};

} // namespace update
