#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "plantlink/broker_client.h"
#include "plantlink/link_queues.h"
#include "plantlink/plant_link_options.h"

namespace dalmora {

// What a connection with these settings asks of the broker; `clientSuffix` tells a second client of
// the same console apart (the Options window's test), which also leaves no Last Will.
[[nodiscard]] ConnectRequest connectRequest(const PlantLinkOptions& options, std::string_view clientSuffix = {});

// The plant link's own thread: it connects, sends what the GUI thread queued and tells how the
// link stands, so that neither a broker that is away, slow or never reads, nor a name server that
// takes its time, can hold up polling, painting or recording. Everything of the network happens
// here; the GUI thread only copies into the queues and reads the reports.
class LinkWorker {
public:
    // Messages handed to the client and not yet written out or acknowledged: beyond this nothing
    // more is handed on, and whatever comes waits in the bounded queues instead.
    static constexpr std::size_t kMaxOutstanding = 100;
    // A broker that takes the connection and says nothing is given up after this.
    static constexpr std::chrono::milliseconds kConnectTimeout{10'000};
    // How long a stop waits for "offline" to reach the broker.
    static constexpr std::chrono::milliseconds kOfflineWait{1'000};

    LinkWorker(std::shared_ptr<LinkQueues> queues, BrokerClientFactory makeClient);
    // Stops as stop() does, waiting up to 2 s.
    ~LinkWorker();
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    // Settings to connect with from now on; a link that is not enabled goes offline and waits.
    void configure(const PlantLinkOptions& options);
    // Ends the thread: "offline" goes to the broker and the connection is closed. Waits up to
    // `wait` for that; a thread still caught in a name lookup then ends on its own, later.
    void stop(std::chrono::milliseconds wait);

    // What the GUI thread and the link's thread share (defined with the thread's body).
    struct Control;

private:
    std::shared_ptr<Control> control_;
    std::thread thread_;
};

}  // namespace dalmora
