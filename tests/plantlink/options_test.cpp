// The plant link's settings as Dalmora.ini holds them, hand edits included, and what the Options
// window refuses.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plantlink/plant_link_options.h"

namespace dalmora {
namespace {

// Serves the map as the key lookup readPlantLinkOptions takes, a missing key giving nullopt, and
// passes bench-pc as the computer name unless a test gives another.
PlantLinkOptions read(const std::map<std::string, std::string>& file, std::string_view computer = "bench-pc") {
    return readPlantLinkOptions(
        [&file](std::string_view key) -> std::optional<std::string> {
            const auto found = file.find(std::string(key));
            if (found == file.end()) return std::nullopt;
            return found->second;
        },
        computer);
}

TEST(PlantLinkOptionsFile, anEmptyFileGivesTheDefaults) {
    const PlantLinkOptions options = read({});
    EXPECT_FALSE(options.enabled);
    EXPECT_EQ(options.port, 1883);
    EXPECT_FALSE(options.tls);
    EXPECT_EQ(options.topicPrefix, "dalmora");
    EXPECT_EQ(options.consoleName, "bench-pc");
    // Values go out with QoS 0 unless it is set.
    EXPECT_EQ(options.valuesQos, 0);
}

TEST(PlantLinkOptionsFile, readsEveryValueAndMendsWhatCannotBeTaken) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> file;
        PlantLinkOptions expected;
    };
    PlantLinkOptions full;
    full.enabled = true;
    full.host = "mqtt.plant.local";
    full.port = 8884;
    full.tls = true;
    full.caFile = "/etc/dalmora/ca.crt";
    full.certFile = "/etc/dalmora/line3.crt";
    full.keyFile = "/etc/dalmora/line3.key";
    full.user = "line3";
    full.password = " secret with blanks ";
    full.topicPrefix = "plant/hall2";
    full.consoleName = "line-3";
    full.valuesQos = 1;
    // Builds the defaults that read() gives with no file, console name bench-pc, and applies one
    // change, so each row states only what differs.
    const auto with = [](auto change) {
        PlantLinkOptions options;
        options.consoleName = "bench-pc";
        change(options);
        return options;
    };
    // The host is trimmed while the password keeps its blanks. " Yes" and "ON" count as true, and
    // switching TLS on without a port moves it to 8883. A value that cannot be taken leaves the
    // default: a flag that is no flag, a port of 0, 70000 or with a blank inside, QoS 2, or a
    // prefix with a wildcard, a leading $ or an empty level.
    const std::vector<Row> rows{
        {"every value",
         {{"Enabled", "true"}, {"Host", " mqtt.plant.local "}, {"Port", "8884"}, {"Tls", "true"},
          {"CaFile", "/etc/dalmora/ca.crt"}, {"CertFile", "/etc/dalmora/line3.crt"}, {"KeyFile", "/etc/dalmora/line3.key"},
          {"User", "line3"}, {"Password", " secret with blanks "}, {"TopicPrefix", "plant/hall2"},
          {"ConsoleName", "line-3"}, {"ValuesQos", "1"}},
         full},
        {"flags as a person writes them", {{"Enabled", " Yes"}, {"Tls", "ON"}},
         with([](PlantLinkOptions& o) { o.enabled = true; o.tls = true; o.port = 8883; })},
        {"a flag that is no flag", {{"Enabled", "sure"}}, with([](PlantLinkOptions&) {})},
        {"port out of range", {{"Port", "70000"}}, with([](PlantLinkOptions&) {})},
        {"port no number", {{"Port", "18 83"}}, with([](PlantLinkOptions&) {})},
        {"port zero", {{"Port", "0"}}, with([](PlantLinkOptions&) {})},
        {"QoS 2 is not offered", {{"ValuesQos", "2"}}, with([](PlantLinkOptions&) {})},
        {"a wildcard in the prefix", {{"TopicPrefix", "plant/#"}}, with([](PlantLinkOptions&) {})},
        {"a prefix of the broker's own", {{"TopicPrefix", "$SYS"}}, with([](PlantLinkOptions&) {})},
        {"an empty level in the prefix", {{"TopicPrefix", "plant//hall"}}, with([](PlantLinkOptions&) {})},
        {"a console name with levels and wildcards", {{"ConsoleName", "hall/line+3#"}},
         with([](PlantLinkOptions& o) { o.consoleName = "hall-line-3-"; })},
        {"a console name that is no UTF-8", {{"ConsoleName", "Linie\xFC"}},
         with([](PlantLinkOptions& o) { o.consoleName = "Linie-"; })},
        {"a console name beginning with $", {{"ConsoleName", "$line"}},
         with([](PlantLinkOptions& o) { o.consoleName = "-line"; })},
        {"a host with a line break", {{"Host", "a\nb"}}, with([](PlantLinkOptions&) {})},
        {"no console name: the computer's", {{"ConsoleName", "   "}}, with([](PlantLinkOptions&) {})},
    };
    // Console names are mended rather than refused. Each '/', '+' and '#', each byte that is not
    // UTF-8 and a leading '$' become '-', so "hall/line+3#" becomes "hall-line-3-"; a blank name
    // falls back to the computer's.
    for (const Row& row : rows) EXPECT_EQ(read(row.file), row.expected) << row.name;
}

TEST(PlantLinkOptionsFile, aComputerNameThatNoTopicTakesIsMended) {
    // An empty computer name becomes "console", a '+' becomes '-', and non-ASCII letters in valid
    // UTF-8 stay.
    EXPECT_EQ(read({}, "").consoleName, "console");
    EXPECT_EQ(read({}, "lab+1").consoleName, "lab-1");
    EXPECT_EQ(read({}, "Büro-3").consoleName, "Büro-3");
}

TEST(PlantLinkOptionsWindow, refusesWhatNoBrokerCouldTake) {
    PlantLinkOptions good;
    good.enabled = true;
    good.host = "localhost";
    good.consoleName = "line-3";
    // optionsProblem returns an empty string for settings it accepts, and otherwise the text to
    // show.
    ASSERT_EQ(optionsProblem(good), "");
    struct Row {
        const char* name;
        void (*change)(PlantLinkOptions&);
        const char* problem;
    };
    // With TLS on, a certificate needs its key and a key its certificate, and a client certificate
    // also needs the CA file; a password needs a user.
    const std::vector<Row> rows{
        {"off: nothing to refuse", [](PlantLinkOptions& o) { o.enabled = false; o.host.clear(); }, ""},
        {"no host", [](PlantLinkOptions& o) { o.host.clear(); },
         "The plant link needs the broker's host name or address."},
        {"no console name", [](PlantLinkOptions& o) { o.consoleName.clear(); }, "The console name cannot be empty."},
        {"a level in the console name", [](PlantLinkOptions& o) { o.consoleName = "hall/3"; },
         "The console name cannot hold '/', '+', '#' or a NUL."},
        {"a wildcard in the prefix", [](PlantLinkOptions& o) { o.topicPrefix = "a/+/b"; },
         "The topic prefix cannot hold '+', '#' or a NUL."},
        {"a prefix ending in /", [](PlantLinkOptions& o) { o.topicPrefix = "plant/"; },
         "The topic prefix cannot begin or end with '/' or hold \"//\"."},
        {"a certificate without its key", [](PlantLinkOptions& o) { o.tls = true; o.caFile = "ca"; o.certFile = "c"; },
         "A client certificate needs its key, and a key its certificate."},
        {"a client certificate without a CA file",
         [](PlantLinkOptions& o) { o.tls = true; o.certFile = "c"; o.keyFile = "k"; },
         "A client certificate needs the CA file of the broker's certificate too."},
        {"a password without a user", [](PlantLinkOptions& o) { o.password = "x"; }, "A password needs a user name."},
    };
    // Each row changes one setting of the accepted set, so the message checked is the one that
    // change causes. With the link off nothing is checked, not even the host.
    for (const Row& row : rows) {
        PlantLinkOptions options = good;
        row.change(options);
        EXPECT_EQ(optionsProblem(options), row.problem) << row.name;
    }
}

}  // namespace
}  // namespace dalmora
