/*
 * Reads the plant link's settings from the ini texts and tells why a set of settings cannot be
 * used. Reading never fails: each value is stripped of blanks at its ends and parsed, and a value
 * that cannot be taken reads as its default, while the topic prefix falls back to the default and
 * the console name is mended. optionsProblem() then checks what the file or the Options window
 * left, using topicPartProblem() for both topic parts; the two share refusedInTopic(), so a mended
 * console name passes the check. Only while the link is enabled can settings have a problem.
 */
#include "plantlink/plant_link_options.h"

#include <algorithm>
#include <cctype>

#include "plantlink/utf8.h"

namespace dalmora {

namespace {

// The blanks an operator or an editor leaves around a value: spaces and tabs, line ends.
std::string_view stripped(std::string_view text) {
    // Only these four characters count as blanks; other whitespace stays part of the value.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
    // which it does not take.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
}

// QSettings writes a flag as "true"/"false"; a hand-edited file may say 1, on, yes.
bool flagOf(const std::optional<std::string>& text, bool fallback) {
    if (!text) return fallback;
    const std::string value = lowered(stripped(*text));
    if (value == "true" || value == "1" || value == "on" || value == "yes") return true;
    if (value == "false" || value == "0" || value == "off" || value == "no") return false;
    // A text that is no known flag ("maybe") reads as the default, as a missing key does.
    return fallback;
}

std::optional<int> numberOf(const std::optional<std::string>& text, int lowest, int highest) {
    if (!text) return std::nullopt;
    const std::string_view digits = stripped(*text);
    // At most six digits keeps value at most 999 999, within int, before the range is checked;
    // signs and inner blanks are refused.
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Out of range counts as unreadable, so the caller's default applies: a port of 70000 reads as
    // the default port.
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// A text the console hands on as it stands (a host, a file name, a user): blanks at the ends go,
// and a value with a NUL or a line break in it cannot be one.
std::string plainText(const std::optional<std::string>& text) {
    if (!text) return {};
    const std::string_view value = stripped(*text);
    const bool broken = std::any_of(value.begin(), value.end(), [](char c) { return c == '\0' || c == '\r' || c == '\n'; });
    // A broken value reads as empty, so a host with a line break counts as no host and
    // optionsProblem() reports it when the link is enabled.
    return broken ? std::string() : std::string(value);
}

bool refusedInTopic(char32_t c, bool levels) {
    // Only a console name refuses '/'; a prefix may hold topic levels.
    return c == U'+' || c == U'#' || c == 0 || (!levels && c == U'/');
}

}  // namespace

std::string PlantLinkOptions::brokerName() const {
    return host + ":" + std::to_string(port);
}

PlantLinkOptions readPlantLinkOptions(const IniValue& value, std::string_view computerName) {
    PlantLinkOptions options;
    options.enabled = flagOf(value("Enabled"), false);
    options.host = plainText(value("Host"));
    options.tls = flagOf(value("Tls"), false);
    // Tls is read before Port, so a missing or unreadable port falls back to 8883 with TLS and
    // 1883 without.
    const int defaultPort = options.tls ? PlantLinkOptions::kDefaultTlsPort : PlantLinkOptions::kDefaultPort;
    options.port = numberOf(value("Port"), 1, 65535).value_or(defaultPort);
    options.caFile = plainText(value("CaFile"));
    options.certFile = plainText(value("CertFile"));
    options.keyFile = plainText(value("KeyFile"));
    options.user = plainText(value("User"));
    // A password is taken as typed: blanks may belong to it.
    if (const auto password = value("Password")) {
        // A password holding a NUL is not taken at all and stays empty.
        if (password->find('\0') == std::string::npos) options.password = *password;
    }
    const std::string prefix = plainText(value("TopicPrefix"));
    // An unusable prefix falls back to the default as a whole rather than being mended.
    options.topicPrefix = topicPartProblem(prefix, true).empty() ? prefix : PlantLinkOptions::kDefaultPrefix;
    const std::string name = plainText(value("ConsoleName"));
    options.consoleName = mendedConsoleName(name.empty() ? computerName : std::string_view(name));
    // Anything but 0 or 1 reads as 0.
    options.valuesQos = numberOf(value("ValuesQos"), 0, 1).value_or(0);
    return options;
}

std::string topicPartProblem(std::string_view text, bool levels) {
    const std::string what = levels ? "The topic prefix" : "The console name";
    if (text.empty()) return what + " cannot be empty.";
    // Checked before the characters, so forEachCodePoint below never gives kNotUtf8 here.
    if (!isUtf8(text)) return what + " holds characters that are not text.";
    if (text.front() == '$') return what + " cannot begin with '$': such topics are the broker's own.";
    bool refused = false;
    forEachCodePoint(text, [&](char32_t c) { refused = refused || refusedInTopic(c, levels); });
    if (refused) return what + (levels ? " cannot hold '+', '#' or a NUL." : " cannot hold '/', '+', '#' or a NUL.");
    // These '/' checks are done on bytes; a '/' byte can only be the character itself in UTF-8.
    if (levels && (text.front() == '/' || text.back() == '/' || text.find("//") != std::string_view::npos)) {
        return what + " cannot begin or end with '/' or hold \"//\".";
    }
    return {};
}

std::string mendedConsoleName(std::string_view text) {
    std::string name;
    forEachCodePoint(text, [&](char32_t c) {
        // Each refused character and each broken piece becomes one '-': "Hall/2" gives "Hall-2".
        if (c == kNotUtf8 || refusedInTopic(c, false)) {
            name += '-';
        } else {
            appendUtf8(name, c);
        }
    });
    if (name.empty()) return "console";
    // Only a leading '$' is refused, so replacing the first byte is enough: "$SYS" gives "-SYS".
    if (name.front() == '$') name.front() = '-';
    return name;
}

std::string optionsProblem(const PlantLinkOptions& options) {
    if (!options.enabled) return {};
    if (options.host.empty()) return "The plant link needs the broker's host name or address.";
    // Checked again because options from the Options window need not have passed through
    // numberOf().
    if (options.port < 1 || options.port > 65535) return "The broker's port is a number from 1 to 65535.";
    if (std::string problem = topicPartProblem(options.topicPrefix, true); !problem.empty()) return problem;
    if (std::string problem = topicPartProblem(options.consoleName, false); !problem.empty()) return problem;
    // With TLS, certificate and key are given both or neither; without TLS neither is looked at.
    if (options.tls && options.certFile.empty() != options.keyFile.empty()) {
        return "A client certificate needs its key, and a key its certificate.";
    }
    // The TLS library takes a client certificate only together with the authority to check the
    // broker by.
    if (options.tls && !options.certFile.empty() && options.caFile.empty()) {
        return "A client certificate needs the CA file of the broker's certificate too.";
    }
    if (options.user.empty() && !options.password.empty()) return "A password needs a user name.";
    if (options.valuesQos != 0 && options.valuesQos != 1) return "The QoS of values is 0 or 1.";
    return {};
}

}  // namespace dalmora
