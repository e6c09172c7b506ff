#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dalmora {

// Why the broker could not be reached or did not take the connection. The kinds an operator must
// mend in the settings are told with a box; the others (a broker away, a network down) only in
// the event log.
enum class FailureKind {
    Network,      // refused, unreachable, reset, lost
    NoAnswer,     // the connection was taken but the broker never answered
    UnknownHost,  // the host name is known to no name server
    Credentials,  // wrong user name or password, or not allowed
    Certificate,  // the broker's certificate was refused, or ours
    Setting,      // a file named in the settings cannot be read
};

[[nodiscard]] constexpr bool operatorMustAct(FailureKind kind) {
    return kind == FailureKind::UnknownHost || kind == FailureKind::Credentials || kind == FailureKind::Certificate ||
           kind == FailureKind::Setting;
}

struct LinkFailure {
    FailureKind kind = FailureKind::Network;
    std::string reason;  // as the operator reads it: "bad user name or password"

    bool operator==(const LinkFailure&) const = default;
};

// What a connection needs besides the broker's address.
struct ConnectRequest {
    std::string host;
    int port = 1883;
    bool tls = false;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    std::string user;
    std::string password;
    std::string clientId;
    std::string willTopic;    // empty: no Last Will
    std::string willPayload;
    int keepAliveSeconds = 10;
};

// One MQTT connection, used from one thread only. Nothing in it waits longer than asked, but for
// the name lookup of connect().
class BrokerClient {
public:
    // What happened on the connection since the last service().
    struct News {
        bool connected = false;              // the broker took the connection
        std::optional<LinkFailure> failure;  // refused, or lost; the connection is gone
        std::vector<int> delivered;          // messages written out (QoS 0) or acknowledged (QoS 1)

        void clear() {
            connected = false;
            failure.reset();
            delivered.clear();
        }
    };

    virtual ~BrokerClient() = default;

    // Starts a connection. A failure found at once (an unknown host, a file that cannot be read) is
    // returned; otherwise the outcome comes through service().
    [[nodiscard]] virtual std::optional<LinkFailure> connect(const ConnectRequest& request) = 0;
    // Hands a message on; its id, or nothing when the client did not take it.
    [[nodiscard]] virtual std::optional<int> publish(const std::string& topic, std::string_view payload, int qos,
                                                     bool retain) = 0;
    // Does the network's work, waiting up to `wait` for it, and adds what happened to `news`.
    virtual void service(std::chrono::milliseconds wait, News& news) = 0;
    // Ends the connection as a console that stops does: the broker keeps the Last Will to itself.
    virtual void disconnect() = 0;
    // Forgets the connection at once, as a console that died would (the broker sends the Will).
    virtual void drop() = 0;
};

// Makes a fresh client for each connection, so that nothing of a dead one is carried over.
using BrokerClientFactory = std::function<std::unique_ptr<BrokerClient>()>;

}  // namespace dalmora
