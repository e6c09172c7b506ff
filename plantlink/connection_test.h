#pragma once

#include <memory>
#include <optional>
#include <string>

#include "plantlink/broker_client.h"
#include "plantlink/plant_link_options.h"

namespace dalmora {

// "Test connection": one attempt with the settings as the Options window holds them, on a thread
// of its own, so that the window stays usable while a broker takes its time. The running link is
// not disturbed: the test is a client of its own name, without a Last Will.
class ConnectionTest {
public:
    ConnectionTest(const PlantLinkOptions& options, BrokerClientFactory makeClient);
    // Does not wait: a test still running ends on its own.
    ~ConnectionTest();
    ConnectionTest(const ConnectionTest&) = delete;
    ConnectionTest& operator=(const ConnectionTest&) = delete;

    // What the operator is told, once the attempt has ended.
    [[nodiscard]] std::optional<std::string> result() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace dalmora
