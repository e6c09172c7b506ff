#pragma once

#include <memory>
#include <string>

#include "plantlink/broker_client.h"

struct mosquitto;

namespace dalmora {

// The MQTT client of libmosquitto, driven by the thread that owns it (mosquitto_loop with a short
// wait), never by a thread of its own: the link's thread decides when to connect and what to send.
class MosquittoClient final : public BrokerClient {
public:
    MosquittoClient();
    ~MosquittoClient() override;
    MosquittoClient(const MosquittoClient&) = delete;
    MosquittoClient& operator=(const MosquittoClient&) = delete;

    [[nodiscard]] std::optional<LinkFailure> connect(const ConnectRequest& request) override;
    [[nodiscard]] std::optional<int> publish(const std::string& topic, std::string_view payload, int qos,
                                             bool retain) override;
    void service(std::chrono::milliseconds wait, News& news) override;
    void disconnect() override;
    void drop() override;

private:
    static void onConnect(mosquitto* client, void* self, int code);
    static void onPublish(mosquitto* client, void* self, int id);
    static void onLog(mosquitto* client, void* self, int level, const char* text);

    mosquitto* client_ = nullptr;
    News news_;              // what the callbacks saw during the last loop
    std::string lastError_;  // the library's last error line (OpenSSL's reason for a TLS failure)
    int refusedCode_ = 0;    // the broker's answer to the connection, when it refused it
    bool connected_ = false;
};

[[nodiscard]] std::unique_ptr<BrokerClient> makeMosquittoClient();

}  // namespace dalmora
