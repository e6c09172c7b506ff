#include "plantlink/link_worker.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace dalmora {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kServiceWait{10};
constexpr std::chrono::milliseconds kStopWait{2'000};

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

ConnectRequest connectRequest(const PlantLinkOptions& options, std::string_view clientSuffix) {
    ConnectRequest request;
    request.host = options.host;
    request.port = options.port;
    request.tls = options.tls;
    request.caFile = options.caFile;
    request.certFile = options.certFile;
    request.keyFile = options.keyFile;
    request.user = options.user;
    request.password = options.password;
    // One client per console on a broker: its name is as unique as its topics.
    request.clientId = options.topicPrefix + "/" + options.consoleName + std::string(clientSuffix);
    if (clientSuffix.empty()) {
        request.willTopic = LinkTopics(options.topicPrefix, options.consoleName).status();
        request.willPayload = std::string(statusPayload(false));
    }
    return request;
}

// What the GUI thread and the link's thread share to steer it; the thread keeps it alive for as
// long as it runs, so that a thread left behind at the end never touches freed memory.
struct LinkWorker::Control {
    Control(std::shared_ptr<LinkQueues> q, BrokerClientFactory make) : queues(std::move(q)), makeClient(std::move(make)) {}

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<PlantLinkOptions> next;  // settings not yet taken by the thread
    bool stopping = false;
    bool finished = false;
    std::shared_ptr<LinkQueues> queues;
    BrokerClientFactory makeClient;
};

namespace {

// The thread's body: one state machine, one client at a time, and the messages in flight.
class Runner {
public:
    explicit Runner(LinkWorker::Control& control) : control_(control), queues_(*control.queues) {}

    void run();

private:
    struct InFlight {
        int id = 0;
        bool delivered = false;
        std::optional<EventRecord> event;  // an event goes back to the queue when its delivery is not known
    };

    void apply(const PlantLinkOptions& options);
    void attempt();
    void service();
    void onConnected();
    void onGone(const LinkFailure& failure);
    void send();
    // The message's id once the client took it; it is then in flight.
    std::optional<int> publish(const std::string& topic, std::string_view payload, int qos, bool retain);
    void markDelivered(const std::vector<int>& ids);
    void goOffline(std::chrono::milliseconds wait, bool flush);
    void requeueUndelivered();
    void waitForControl(std::optional<std::int64_t> untilMs);
    void tellState();

    LinkWorker::Control& control_;
    LinkQueues& queues_;
    PlantLinkOptions options_;
    std::optional<LinkTopics> topics_;
    LinkMachine machine_;
    std::unique_ptr<BrokerClient> client_;
    std::int64_t attemptStartedMs_ = 0;
    BrokerClient::News news_;
    std::deque<InFlight> inFlight_;
    OutgoingBatch batch_;
    LinkState toldState_ = LinkState::Disconnected;
    int toldAttempts_ = 0;
};

void Runner::run() {
    while (true) {
        std::optional<PlantLinkOptions> next;
        {
            const std::lock_guard lock(control_.mutex);
            if (control_.stopping) break;
            next.swap(control_.next);
        }
        if (next) apply(*next);
        switch (machine_.state()) {
            case LinkState::Disconnected:
                waitForControl(std::nullopt);
                break;
            case LinkState::BackingOff:
                if (machine_.retryDue(nowMs())) {
                    machine_.retry(nowMs());
                    attempt();
                } else {
                    waitForControl(machine_.retryAtMs());
                }
                break;
            case LinkState::Connecting:
                service();
                if (machine_.state() == LinkState::Connecting && nowMs() - attemptStartedMs_ >= LinkWorker::kConnectTimeout.count()) {
                    onGone(LinkFailure{FailureKind::NoAnswer, "the broker took the connection but never answered"});
                }
                break;
            case LinkState::Connected:
                send();
                service();
                break;
        }
        tellState();
    }
    goOffline(LinkWorker::kOfflineWait, true);
    machine_.stop(nowMs());
    tellState();
}

void Runner::waitForControl(std::optional<std::int64_t> untilMs) {
    std::unique_lock lock(control_.mutex);
    const auto ready = [this] { return control_.stopping || control_.next.has_value(); };
    if (!untilMs) {
        control_.wake.wait(lock, ready);
        return;
    }
    const auto wait = std::chrono::milliseconds(std::max<std::int64_t>(*untilMs - nowMs(), 0));
    control_.wake.wait_for(lock, wait, ready);
}

// The state for whoever shows it, when it changed: not a copy at every turn of the loop.
void Runner::tellState() {
    for (LinkReport& report : machine_.takeReports()) queues_.report(std::move(report));
    if (machine_.state() == toldState_ && machine_.failedAttempts() == toldAttempts_) return;
    toldState_ = machine_.state();
    toldAttempts_ = machine_.failedAttempts();
    queues_.setLinkState(machine_.state(), options_.brokerName(), machine_.lastFailure(), machine_.failedAttempts());
}

// New settings: the old connection ends as a clean stop does, then the new one starts.
void Runner::apply(const PlantLinkOptions& options) {
    if (machine_.state() != LinkState::Disconnected) {
        goOffline(LinkWorker::kOfflineWait / 2, false);
        machine_.stop(nowMs());
    }
    options_ = options;
    if (!options_.enabled) return;
    topics_.emplace(options_.topicPrefix, options_.consoleName);
    machine_.start(nowMs(), options_.brokerName());
    attempt();
}

void Runner::attempt() {
    attemptStartedMs_ = nowMs();
    client_ = control_.makeClient();
    if (!client_) {
        machine_.failed(nowMs(), LinkFailure{FailureKind::Setting, "no MQTT client could be made"});
        return;
    }
    if (const std::optional<LinkFailure> failure = client_->connect(connectRequest(options_))) {
        client_.reset();
        machine_.failed(nowMs(), *failure);
    }
}

void Runner::service() {
    if (!client_) return;
    news_.clear();
    client_->service(kServiceWait, news_);
    markDelivered(news_.delivered);
    if (news_.connected && machine_.state() == LinkState::Connecting) {
        machine_.connected(nowMs());
        onConnected();
    }
    if (news_.failure) onGone(*news_.failure);
}

// "online" first: a subscriber that sees values knows whose they are. Then word of the events the
// outage cost, so that it travels with them.
void Runner::onConnected() {
    (void)publish(topics_->status(), statusPayload(true), 1, true);
    if (const std::uint64_t dropped = queues_.takeDropped(); dropped != 0) {
        queues_.report(LinkReport{"Plant link: " + std::to_string(dropped) +
                                  " events of the outage were dropped, the oldest first (the link keeps " +
                                  std::to_string(LinkQueues::kMaxEvents) + ")"});
    }
}

// The connection is gone: events whose delivery is not known are sent again on the next (a
// subscriber may see one twice, never miss one); values are sent anew anyway.
void Runner::onGone(const LinkFailure& failure) {
    requeueUndelivered();
    client_.reset();
    if (machine_.state() == LinkState::Connected) {
        machine_.lost(nowMs(), failure);
    } else {
        machine_.failed(nowMs(), failure);
    }
}

void Runner::markDelivered(const std::vector<int>& ids) {
    std::uint64_t count = 0;
    for (const int id : ids) {
        const auto found = std::find_if(inFlight_.begin(), inFlight_.end(),
                                        [id](const InFlight& message) { return message.id == id && !message.delivered; });
        if (found == inFlight_.end()) continue;
        found->delivered = true;
        ++count;
    }
    while (!inFlight_.empty() && inFlight_.front().delivered) inFlight_.pop_front();
    if (count != 0) queues_.countPublished(count);
}

std::optional<int> Runner::publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
    if (!client_) return std::nullopt;
    const std::optional<int> id = client_->publish(topic, payload, qos, retain);
    if (id) inFlight_.push_back(InFlight{*id, false, std::nullopt});
    return id;
}

// Values first, each slot's latest, then events in their order, while the client has room.
void Runner::send() {
    if (inFlight_.size() >= LinkWorker::kMaxOutstanding) return;
    queues_.take(batch_, LinkWorker::kMaxOutstanding - inFlight_.size());
    const int qos = options_.valuesQos;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto at = static_cast<std::size_t>(slot);
        if (std::exchange(batch_.clear[at], false)) {
            // An empty retained message takes the retained one away.
            (void)publish(topics_->live(slot), {}, qos, true);
            (void)publish(topics_->health(slot), {}, qos, true);
        }
        if (std::exchange(batch_.hasHealth[at], false)) {
            (void)publish(topics_->health(slot), healthPayload(batch_.health[at]), qos, true);
        }
        if (std::exchange(batch_.hasLive[at], false)) {
            (void)publish(topics_->live(slot), livePayload(batch_.live[at]), qos, true);
        }
    }
    while (!batch_.events.empty()) {
        if (!publish(topics_->events(), eventPayload(batch_.events.front()), 1, false)) break;
        inFlight_.back().event = std::move(batch_.events.front());
        batch_.events.pop_front();
    }
}

// A clean end: "offline" in place of the Will, as far as the broker takes it within `wait`. At the
// console's end (`flush`) what waits goes out first, in the first half of that time: the
// journal's last lines with it.
void Runner::goOffline(std::chrono::milliseconds wait, bool flush) {
    if (!client_) return;
    if (machine_.state() == LinkState::Connected) {
        const auto deadline = Clock::now() + wait;
        bool alive = true;
        const auto step = [&] {
            news_.clear();
            client_->service(kServiceWait, news_);
            markDelivered(news_.delivered);
            alive = !news_.failure;
        };
        const auto halfway = Clock::now() + wait / 2;
        while (flush && alive && Clock::now() < halfway) {
            send();
            if (inFlight_.empty() && batch_.events.empty() && queues_.status().queuedEvents == 0) break;
            step();
        }
        const std::optional<int> offline = alive ? publish(topics_->status(), statusPayload(false), 1, true) : std::nullopt;
        while (offline && alive && Clock::now() < deadline &&
               std::any_of(inFlight_.begin(), inFlight_.end(), [&](const InFlight& m) { return m.id == *offline && !m.delivered; })) {
            step();
        }
        if (alive) client_->disconnect();
    }
    requeueUndelivered();
    client_.reset();
}

// Events whose delivery is not known, and those taken but not yet handed on, go back before those
// that wait, in their order, for the next connection.
void Runner::requeueUndelivered() {
    std::deque<EventRecord> unsent;
    for (InFlight& message : inFlight_) {
        if (!message.delivered && message.event) unsent.push_back(std::move(*message.event));
    }
    inFlight_.clear();
    for (EventRecord& event : batch_.events) unsent.push_back(std::move(event));
    batch_.events.clear();
    if (!unsent.empty()) queues_.giveBack(unsent);
}

}  // namespace

LinkWorker::LinkWorker(std::shared_ptr<LinkQueues> queues, BrokerClientFactory makeClient)
    : control_(std::make_shared<Control>(std::move(queues), std::move(makeClient))) {
    thread_ = std::thread([control = control_] {
        Runner(*control).run();
        const std::lock_guard lock(control->mutex);
        control->finished = true;
        control->wake.notify_all();
    });
}

LinkWorker::~LinkWorker() {
    stop(kStopWait);
}

void LinkWorker::configure(const PlantLinkOptions& options) {
    const std::lock_guard lock(control_->mutex);
    control_->next = options;
    control_->wake.notify_all();
}

void LinkWorker::stop(std::chrono::milliseconds wait) {
    if (!thread_.joinable()) return;
    bool finished = false;
    {
        std::unique_lock lock(control_->mutex);
        control_->stopping = true;
        control_->wake.notify_all();
        finished = control_->wake.wait_for(lock, wait, [this] { return control_->finished; });
    }
    if (finished) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

}  // namespace dalmora
