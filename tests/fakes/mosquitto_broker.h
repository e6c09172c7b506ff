#pragma once

// A real Mosquitto broker for a test, on a free loopback port, started with `mosquitto -c` on a
// configuration of the test's own; a subscriber that keeps what it hears; the files of a TLS setup
// (a CA made with openssl, a password file made with mosquitto_passwd); and a listening socket that
// takes connections and never reads them.

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/temp_folder.h"

extern char** environ;

namespace dalmora::testing {

inline long long steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a program with its arguments and waits for it; true when it exits with 0.
inline bool runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A loopback port nobody listens on at this moment.
inline int freeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(s);
        throw std::runtime_error("no free loopback port");
    }
    ::close(s);
    return ntohs(address.sin_port);
}

inline bool acceptsConnections(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

// The files of a broker that speaks TLS and wants a user name and password: a CA of the test's
// own, the broker's certificate for localhost and 127.0.0.1 signed by it, a second CA that signed
// nothing of the broker's, and a password file with one user.
class TlsFiles {
public:
    static constexpr const char* kUser = "line3";
    static constexpr const char* kPassword = "s3cret pass";

    TlsFiles() {
        const auto openssl = [](std::vector<std::string> args) {
            args.insert(args.begin(), "openssl");
            if (!runProgram(args)) throw std::runtime_error("openssl failed");
        };
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("ca.key"), "-out", caFile(), "-days",
                 "2", "-subj", "/CN=Dalmora test CA"});
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile(), "-out", file("server.csr"), "-subj",
                 "/CN=localhost"});
        std::ofstream(file("san.cnf")) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        openssl({"x509", "-req", "-in", file("server.csr"), "-CA", caFile(), "-CAkey", file("ca.key"),
                 "-CAcreateserial", "-out", certFile(), "-days", "2", "-extfile", file("san.cnf")});
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("other.key"), "-out", otherCaFile(),
                 "-days", "2", "-subj", "/CN=Another CA"});
        std::ofstream(passwordFile()).close();
        if (!runProgram({"mosquitto_passwd", "-b", passwordFile(), kUser, kPassword})) {
            throw std::runtime_error("mosquitto_passwd failed");
        }
    }

    [[nodiscard]] std::string file(const std::string& name) const { return folder_.file(name); }
    [[nodiscard]] std::string caFile() const { return file("ca.crt"); }
    [[nodiscard]] std::string certFile() const { return file("server.crt"); }
    [[nodiscard]] std::string keyFile() const { return file("server.key"); }
    [[nodiscard]] std::string otherCaFile() const { return file("other.crt"); }
    [[nodiscard]] std::string passwordFile() const { return file("passwords"); }

private:
    TempFolder folder_;
};

// `mosquitto -c` on a configuration of its own: one listener on a free loopback port, anonymous
// clients welcome, or TLS with the password file.
class MosquittoBroker {
public:
    // `persistent`: retained messages and the sessions of durable clients survive a restart.
    explicit MosquittoBroker(const TlsFiles* tls = nullptr, bool persistent = false) : port_(freeLoopbackPort()) {
        std::ofstream conf(folder_.file("mosquitto.conf"));
        if (persistent) conf << "persistence true\npersistence_location " << folder_.path().string() << "/\n";
        conf << "listener " << port_ << " 127.0.0.1\n";
        if (tls != nullptr) {
            conf << "cafile " << tls->caFile() << "\ncertfile " << tls->certFile() << "\nkeyfile " << tls->keyFile()
                 << "\npassword_file " << tls->passwordFile() << "\nallow_anonymous false\n";
        } else {
            conf << "allow_anonymous true\n";
        }
        // Run as root, the broker would give up its rights for a user who cannot read the test's files.
        if (const passwd* me = ::getpwuid(::getuid()); me != nullptr) conf << "user " << me->pw_name << "\n";
        conf << "log_dest file " << folder_.file("broker.log") << "\nlog_type all\n";
        conf.close();
        start();
    }
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] bool running() const { return pid_ > 0; }
    [[nodiscard]] std::string logPath() const { return folder_.file("broker.log"); }

    // Started, and ready once the port takes connections.
    void start() {
        if (pid_ > 0) return;
        std::string program = "mosquitto";
        std::string option = "-c";
        std::string conf = folder_.file("mosquitto.conf");
        char* argv[] = {program.data(), option.data(), conf.data(), nullptr};
        if (::posix_spawnp(&pid_, "mosquitto", nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start mosquitto");
        }
        const long long deadline = steadyMs() + 10'000;
        while (!acceptsConnections(port_)) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("mosquitto ended at start-up; see " + logPath());
            }
            if (steadyMs() > deadline) throw std::runtime_error("mosquitto did not come up");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Ended as an administrator stops it (SIGTERM); its retained messages go with it.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    TempFolder folder_;
    int port_;
    pid_t pid_ = -1;
};

// One message as a subscriber heard it.
struct HeardMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
    long long atMs = 0;  // steadyMs() when it arrived
};

// A client of the test's own on the broker, subscribed to one topic filter, keeping every message.
class MqttSubscriber {
public:
    struct Login {
        std::string caFile;
        std::string user;
        std::string password;
    };

    // `durableId`: a client whose session the broker keeps while it is away (and, with
    // persistence, across its own restart), so that nothing sent at QoS 1 meanwhile is lost to it.
    MqttSubscriber(int port, std::string filter, const Login& login = {}, const std::string& durableId = {})
        : filter_(std::move(filter)) {
        static const int initialised = mosquitto_lib_init();
        (void)initialised;
        client_ = mosquitto_new(durableId.empty() ? nullptr : durableId.c_str(), durableId.empty(), this);
        if (client_ == nullptr) throw std::runtime_error("mosquitto_new failed");
        mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto& me = *static_cast<MqttSubscriber*>(self);
            HeardMessage heard{message->topic,
                               std::string(static_cast<const char*>(message->payload),
                                           static_cast<std::size_t>(message->payloadlen)),
                               message->retain, steadyMs()};
            const std::lock_guard lock(me.mutex_);
            me.messages_.push_back(std::move(heard));
        });
        // Subscribed at every connection: the library connects again by itself after a broker restart.
        mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int code) {
            if (code == 0) mosquitto_subscribe(client, nullptr, static_cast<MqttSubscriber*>(self)->filter_.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            const std::lock_guard lock(static_cast<MqttSubscriber*>(self)->mutex_);
            static_cast<MqttSubscriber*>(self)->subscribed_ = true;
        });
        if (!login.caFile.empty()) mosquitto_tls_set(client_, login.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (!login.user.empty()) mosquitto_username_pw_set(client_, login.user.c_str(), login.password.c_str());
        mosquitto_reconnect_delay_set(client_, 1, 1, false);
        if (mosquitto_connect(client_, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(client_);
            throw std::runtime_error("the subscriber cannot reach the broker on port " + std::to_string(port));
        }
        const long long deadline = steadyMs() + 5'000;
        while (!subscribedNow() && steadyMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!subscribedNow()) throw std::runtime_error("the subscriber was not subscribed");
    }
    ~MqttSubscriber() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        mosquitto_destroy(client_);
    }
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    [[nodiscard]] std::vector<HeardMessage> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }
    [[nodiscard]] std::vector<HeardMessage> messagesOf(const std::string& topic) const {
        std::vector<HeardMessage> some;
        for (HeardMessage& message : messages()) {
            if (message.topic == topic) some.push_back(std::move(message));
        }
        return some;
    }

    // The first message (from `from` on) that satisfies `wanted`, waiting up to `timeout`, while
    // `pump` runs between looks (a Qt test's event loop).
    std::optional<HeardMessage> waitFor(const std::function<bool(const HeardMessage&)>& wanted,
                                        std::chrono::milliseconds timeout,
                                        const std::function<void()>& pump = {}) const {
        const long long deadline = steadyMs() + timeout.count();
        do {
            for (const HeardMessage& message : messages()) {
                if (wanted(message)) return message;
            }
            if (pump) {
                pump();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } while (steadyMs() < deadline);
        return std::nullopt;
    }

private:
    [[nodiscard]] bool subscribedNow() const {
        const std::lock_guard lock(mutex_);
        return subscribed_;
    }

    std::string filter_;
    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<HeardMessage> messages_;
    bool subscribed_ = false;
};

// A port that takes connections (the kernel completes them) and never reads a byte of them: a
// broker that is stuck.
class DeafListener {
public:
    DeafListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 64) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(socket_);
            throw std::runtime_error("cannot listen on loopback");
        }
        port_ = ntohs(address.sin_port);
    }
    ~DeafListener() { ::close(socket_); }
    DeafListener(const DeafListener&) = delete;
    DeafListener& operator=(const DeafListener&) = delete;

    [[nodiscard]] int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace dalmora::testing
