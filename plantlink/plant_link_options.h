#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dalmora {

// The plant link's settings, as Dalmora.ini keeps them and the Options window edits them.
struct PlantLinkOptions {
    static constexpr int kDefaultPort = 1883;
    static constexpr int kDefaultTlsPort = 8883;
    static constexpr const char* kDefaultPrefix = "dalmora";

    bool enabled = false;
    std::string host;
    int port = kDefaultPort;
    bool tls = false;
    std::string caFile;    // empty: the computer's own list of authorities
    std::string certFile;  // a client certificate and its key, for brokers that ask for one
    std::string keyFile;
    std::string user;      // empty: no user name
    std::string password;
    std::string topicPrefix = kDefaultPrefix;
    std::string consoleName;
    int valuesQos = 0;     // live values and health; events always go with 1

    // "host:port", as the event log names the broker.
    [[nodiscard]] std::string brokerName() const;

    bool operator==(const PlantLinkOptions&) const = default;
};

// The values of the [PlantLink] group of Dalmora.ini by key ("Host", "Port", ...); nothing for a key
// the file does not hold.
using IniValue = std::function<std::optional<std::string>(std::string_view key)>;

// The settings from the file's texts. The file may have been edited by hand: a value that cannot
// be taken reads as its default, and the topic parts are mended so that every topic the link
// makes is one a broker takes. `computerName` names the console when the file names none.
[[nodiscard]] PlantLinkOptions readPlantLinkOptions(const IniValue& value, std::string_view computerName);

// Why the settings cannot be used as they stand, for the Options window; empty when they can.
[[nodiscard]] std::string optionsProblem(const PlantLinkOptions& options);

// Why a text cannot be a part of a topic: empty, a wildcard (+ #), a NUL, text that is no UTF-8, a
// leading '$' (the brokers' own topics); a console name cannot hold a '/', a prefix can, but not
// at its ends or twice in a row. Empty when it can.
[[nodiscard]] std::string topicPartProblem(std::string_view text, bool levels);

// `text` made into a console name that topicPartProblem() takes: each character it refuses
// becomes '-'; an empty result becomes "console".
[[nodiscard]] std::string mendedConsoleName(std::string_view text);

}  // namespace dalmora
