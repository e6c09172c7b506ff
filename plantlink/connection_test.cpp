/*
 * Runs one broker connection attempt on a detached thread and leaves its outcome as operator text
 * in a block that the object and the thread share. The constructor checks the options first; if
 * they have a problem, that text becomes the result and no thread starts. The destructor only
 * raises abandoned. The thread holds its own shared_ptr, so it can finish its loop, store a result
 * nobody reads, and free the block safely after the object is gone.
 */
#include "plantlink/connection_test.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "plantlink/link_worker.h"

namespace dalmora {

struct ConnectionTest::Shared {
    std::mutex mutex;
    std::optional<std::string> result;
    std::atomic<bool> abandoned{false};
};

namespace {

std::string attempt(const PlantLinkOptions& options, const BrokerClientFactory& makeClient,
                    const std::atomic<bool>& abandoned) {
    const std::string broker = "The broker at " + options.brokerName();
    // NoAnswer has its own wording because its reason can be empty, as in the timeout case at the
    // end.
    const auto refused = [&broker](const LinkFailure& failure) {
        if (failure.kind == FailureKind::NoAnswer) return broker + " took the connection but never answered.";
        return broker + " did not take the connection: " + failure.reason + ".";
    };
    std::unique_ptr<BrokerClient> client = makeClient();
    // A factory that returns no client is reported as a Setting failure.
    if (!client) return refused(LinkFailure{FailureKind::Setting, "no MQTT client could be made"});
    if (const std::optional<LinkFailure> failure = client->connect(connectRequest(options, "/test"))) {
        return refused(*failure);
    }
    // Servicing in steps of at most 20 ms means abandonment is noticed within about one step, well
    // before the deadline.
    const auto deadline = std::chrono::steady_clock::now() + LinkWorker::kConnectTimeout;
    BrokerClient::News news;
    while (!abandoned && std::chrono::steady_clock::now() < deadline) {
        news.clear();
        client->service(std::chrono::milliseconds(20), news);
        if (news.failure) return refused(*news.failure);
        if (news.connected) {
            client->disconnect();
            // For example, a TLS connection with user "ops" gives: The broker at X took the
            // connection over TLS as "ops".
            return broker + " took the connection" + (options.tls ? " over TLS" : "") +
                   (options.user.empty() ? "" : " as \"" + options.user + "\"") + ".";
        }
    }
    // Reached when the deadline passes or the test is abandoned.
    return refused(LinkFailure{FailureKind::NoAnswer, {}});
}

}  // namespace

ConnectionTest::ConnectionTest(const PlantLinkOptions& options, BrokerClientFactory makeClient)
    : shared_(std::make_shared<Shared>()) {
    // The tab's switch says whether to run the link, not whether its settings may be tried.
    PlantLinkOptions tested = options;
    tested.enabled = true;
    std::string problem = optionsProblem(tested);
    if (!problem.empty()) {
        shared_->result = std::move(problem);
        return;
    }
    std::thread([shared = shared_, tested, make = std::move(makeClient)] {
        std::string text = attempt(tested, make, shared->abandoned);
        // The lock matters because result() reads from another thread.
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(text);
    }).detach();
}

ConnectionTest::~ConnectionTest() {
    shared_->abandoned = true;
}

std::optional<std::string> ConnectionTest::result() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->result;
}

}  // namespace dalmora
