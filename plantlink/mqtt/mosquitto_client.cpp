/*
 * Implements BrokerClient on libmosquitto, holding one mosquitto handle at a time. connect builds
 * a fresh handle, sets credentials, the Last Will and TLS, and starts a non-blocking connect. Each
 * service call then runs one loop pass, during which the library's callbacks record the CONNACK
 * result, acknowledged message ids and the last error log line. service hands these to the
 * caller's News and turns a refusal or loop error into a LinkFailure, after which the handle is
 * destroyed. publish accepts messages only while the broker has the connection.
 */
#include "plantlink/mqtt/mosquitto_client.h"

#include <mosquitto.h>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <netdb.h>
#endif

#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>

namespace dalmora {

namespace {

void initialiseLibrary() {
    static std::once_flag once;
    // mosquitto_lib_init runs once per process, however many clients are made and from whichever
    // thread.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string systemText(int number) {
    // Turns an errno value into the system's text for it.
    return std::error_code(number, std::system_category()).message();
}

// OpenSSL's line ends with its reason: "OpenSSL Error[0]: error:0A000086:SSL routines::certificate
// verify failed".
std::string tlsReason(const std::string& libraryLine) {
    // Keeps what follows the last colon, so the example gives "TLS: certificate verify failed".
    // With no colon the whole line is kept, and an empty result (no line, or one ending in a
    // colon) gives the generic text.
    const std::size_t colon = libraryLine.rfind(':');
    const std::string reason = colon == std::string::npos ? libraryLine : libraryLine.substr(colon + 1);
    return reason.empty() ? "the TLS handshake failed" : "TLS: " + reason;
}

// The broker's answer to a connection it refused.
LinkFailure refusal(int code) {
    // Codes 1 to 5 are MQTT 3.1.1 CONNACK refusals. The client-name, user and authorisation
    // refusals become Credentials failures, and the others become Network failures. Any other code
    // uses the library's text.
    switch (code) {
        case 1: return {FailureKind::Network, "the broker does not speak MQTT 3.1.1"};
        case 2: return {FailureKind::Credentials, "the broker refused the client's name"};
        case 3: return {FailureKind::Network, "the broker is unavailable"};
        case 4: return {FailureKind::Credentials, "bad user name or password"};
        case 5: return {FailureKind::Credentials, "not authorised (wrong user name or password, or not allowed)"};
        default: return {FailureKind::Network, mosquitto_connack_string(code)};
    }
}

std::optional<LinkFailure> unreadable(const std::string& what, const std::string& path) {
    // An empty path means the file is not used and passes. A named file must open for reading now,
    // so a wrong path fails as a Setting before any network work.
    if (path.empty() || std::ifstream(path).good()) return std::nullopt;
    return LinkFailure{FailureKind::Setting, "the " + what + " " + path + " cannot be read"};
}

}  // namespace

MosquittoClient::MosquittoClient() {
    initialiseLibrary();
}

MosquittoClient::~MosquittoClient() {
    drop();
}

std::optional<LinkFailure> MosquittoClient::connect(const ConnectRequest& request) {
    // An earlier handle is destroyed first, so reconnecting starts clean. The handle gets this
    // object as the callbacks' user data, which is why the destructor drops the handle.
    drop();
    client_ = mosquitto_new(request.clientId.c_str(), true, this);
    if (client_ == nullptr) return LinkFailure{FailureKind::Setting, "no MQTT client could be made"};
    mosquitto_connect_callback_set(client_, &MosquittoClient::onConnect);
    mosquitto_publish_callback_set(client_, &MosquittoClient::onPublish);
    mosquitto_log_callback_set(client_, &MosquittoClient::onLog);
    // A user with an empty password sends no password (a null pointer); with no user, neither is
    // set.
    if (!request.user.empty() &&
        mosquitto_username_pw_set(client_, request.user.c_str(),
                                  request.password.empty() ? nullptr : request.password.c_str()) != MOSQ_ERR_SUCCESS) {
        return LinkFailure{FailureKind::Setting, "the user name or password cannot be used"};
    }
    if (!request.willTopic.empty() &&
        mosquitto_will_set(client_, request.willTopic.c_str(), static_cast<int>(request.willPayload.size()),
                           request.willPayload.data(), 1, true) != MOSQ_ERR_SUCCESS) {
        return LinkFailure{FailureKind::Setting, "the Last Will cannot be set on " + request.willTopic};
    }
    if (request.tls) {
        // Each named TLS file is checked in this order, and the first unreadable one is returned.
        for (const auto& [what, path] : {std::pair<std::string, std::string>{"CA file", request.caFile},
                                         {"client certificate", request.certFile},
                                         {"client key", request.keyFile}}) {
            if (auto failure = unreadable(what, path)) return failure;
        }
        // Without a CA file, the operating system's certificate store verifies the broker.
        if (request.caFile.empty()) {
            mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else if (mosquitto_tls_set(client_, request.caFile.c_str(), nullptr,
                                     request.certFile.empty() ? nullptr : request.certFile.c_str(),
                                     request.keyFile.empty() ? nullptr : request.keyFile.c_str(),
                                     nullptr) != MOSQ_ERR_SUCCESS) {
            return LinkFailure{FailureKind::Setting, "the TLS files cannot be used"};
        }
    }
    // What the callbacks write is reset before connecting, so a refusal code or connected flag
    // from an earlier attempt cannot reach the next service.
    lastError_.clear();
    refusedCode_ = 0;
    connected_ = false;
    // errno is zeroed just before the call and read just after it, so the number reported belongs
    // to this call.
    errno = 0;
    const int code = mosquitto_connect_async(client_, request.host.c_str(), request.port, request.keepAliveSeconds);
    const int number = errno;
    switch (code) {
        case MOSQ_ERR_SUCCESS:
            return std::nullopt;
        case MOSQ_ERR_EAI:
            // The library leaves the name lookup's own error code in errno.
            return LinkFailure{FailureKind::UnknownHost,
                               "the host name \"" + request.host + "\" is not known (" + gai_strerror(number) + ")"};
        case MOSQ_ERR_ERRNO:
            return LinkFailure{FailureKind::Network, systemText(number)};
        case MOSQ_ERR_TLS:
            // The text comes from the last error line the log callback stored during the call.
            return LinkFailure{FailureKind::Certificate, tlsReason(lastError_)};
        default:
            return LinkFailure{FailureKind::Network, mosquitto_strerror(code)};
    }
}

std::optional<int> MosquittoClient::publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
    // Refuses before the CONNACK and after a failure or drop, so the caller gets no id and puts
    // nothing in flight.
    if (client_ == nullptr || !connected_) return std::nullopt;
    int id = 0;
    const int code = mosquitto_publish(client_, &id, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                       qos, retain);
    if (code != MOSQ_ERR_SUCCESS) return std::nullopt;
    return id;
}

void MosquittoClient::service(std::chrono::milliseconds wait, News& news) {
    if (client_ == nullptr) return;
    errno = 0;
    // One loop pass handling at most one packet, waiting up to `wait`. The callbacks fire inside
    // it and fill news_.
    const int code = mosquitto_loop(client_, static_cast<int>(wait.count()), 1);
    const int number = errno;
    // Added to the caller's News rather than replacing it: connected stays true once set, and
    // delivered ids are appended. The internal copies are emptied so each item is reported once.
    news.connected = news.connected || std::exchange(news_.connected, false);
    news.delivered.insert(news.delivered.end(), news_.delivered.begin(), news_.delivered.end());
    news_.delivered.clear();
    // A refused CONNACK outranks the loop's return code. Its code stays set here, but the drop
    // below ends the handle, and the next connect resets it.
    if (refusedCode_ != 0) {
        news.failure = refusal(refusedCode_);
    } else if (code != MOSQ_ERR_SUCCESS) {
        switch (code) {
            case MOSQ_ERR_TLS:
            case MOSQ_ERR_TLS_HANDSHAKE:
                news.failure = LinkFailure{FailureKind::Certificate, tlsReason(lastError_)};
                break;
            case MOSQ_ERR_KEEPALIVE:
                // A keepalive timeout before the CONNACK means the broker never answered; after
                // it, an established link went quiet.
                news.failure = LinkFailure{FailureKind::NoAnswer, connected_ ? "the broker stopped answering"
                                                                             : "the broker took the connection but never answered"};
                break;
            case MOSQ_ERR_ERRNO:
                news.failure = LinkFailure{FailureKind::Network, systemText(number)};
                break;
            case MOSQ_ERR_CONN_LOST:
                news.failure = LinkFailure{FailureKind::Network, number != 0 ? "the connection was lost (" +
                                                                                   systemText(number) + ")"
                                                                             : "the connection was lost"};
                break;
            default:
                news.failure = LinkFailure{FailureKind::Network, mosquitto_strerror(code)};
                break;
        }
    }
    // A failure destroys the handle, so service and publish do nothing until the next connect.
    if (news.failure) {
        connected_ = false;
        drop();
    }
}

void MosquittoClient::disconnect() {
    if (client_ == nullptr) return;
    mosquitto_disconnect(client_);
    // The DISCONNECT goes out before the socket closes.
    mosquitto_loop(client_, 0, 1);
    drop();
}

void MosquittoClient::drop() {
    // Does nothing without a handle, so the destructor, connect, service and disconnect can all
    // call it. It also clears connected_, so publish refuses afterwards.
    if (client_ == nullptr) return;
    mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
}

void MosquittoClient::onConnect(mosquitto* /*client*/, void* self, int code) {
    // self is the object given to mosquitto_new. The callbacks run inside mosquitto_loop on the
    // caller's thread and only record into fields that service reads afterwards.
    auto& me = *static_cast<MosquittoClient*>(self);
    // 0 is acceptance; any other code is kept for service to report as a refusal.
    if (code == 0) {
        me.connected_ = true;
        me.news_.connected = true;
    } else {
        me.refusedCode_ = code;
    }
}

void MosquittoClient::onPublish(mosquitto* /*client*/, void* self, int id) {
    // The id matches the one mosquitto_publish returned. For QoS 0 the callback fires once the
    // message is written, and for QoS 1 when the PUBACK arrives.
    static_cast<MosquittoClient*>(self)->news_.delivered.push_back(id);
}

void MosquittoClient::onLog(mosquitto* /*client*/, void* self, int level, const char* text) {
    // Only error-level lines are kept, each replacing the last, for tlsReason to read.
    if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr) static_cast<MosquittoClient*>(self)->lastError_ = text;
}

std::unique_ptr<BrokerClient> makeMosquittoClient() {
    return std::make_unique<MosquittoClient>();
}

}  // namespace dalmora
