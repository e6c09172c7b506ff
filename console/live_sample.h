#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace dalmora {

// The texts of one live answer, named as the model's record file heads its columns ("PV0",
// "OUT1", ...). Made by the driver from the answer just decoded; valid only while the sample is
// being handed on, so a listener that keeps them copies them.
class LiveTexts {
public:
    virtual ~LiveTexts() = default;
    [[nodiscard]] virtual std::size_t columnCount() const = 0;
    [[nodiscard]] virtual std::string_view columnName(std::size_t column) const = 0;
    [[nodiscard]] virtual std::string_view columnText(std::size_t column) const = 0;
};

// Lamps of a front panel, in the order the tile shows them.
enum class Lamp : std::size_t { A1 = 0, A2 = 1, C1 = 2, C2 = 3 };
inline constexpr std::size_t kLampCount = 4;

// One good live answer of a driven meter, as numbers: what its tile shows at that moment.
struct LiveSample {
    std::int64_t timeMs = 0;      // when the answer was judged: ms since 1970-01-01 00:00 UTC
    int slot = 0;                 // 0 to 15
    int station = 0;              // 1 to 255
    std::string_view model;       // as in Slot_Model (the model table's own text)
    double pv = 0.0;              // PV and SV as the tile shows them: clamped to its four
    double sv = 0.0;              // digits, the meter's decimal point applied
    int decimals = 0;             // digits after the point
    std::array<bool, kLampCount> lamps{};
    std::optional<double> output; // output level in %, where the model's block carries one
    const LiveTexts* texts = nullptr;

    [[nodiscard]] bool lamp(Lamp which) const { return lamps[static_cast<std::size_t>(which)]; }
};

// Whoever wants the live values as they come: the history, the trend, the alarm lines, the plant
// link. Called on the GUI thread inside the engine's tick, so a listener returns at once: work
// that can stall is queued and done elsewhere.
class SampleListener {
public:
    virtual ~SampleListener() = default;
    virtual void sampleTaken(const LiveSample& sample) = 0;
    // A meter stopped answering (the polls in a row without a good answer that mark its tile), or
    // answers again after that. `timeMs` as in LiveSample.
    virtual void answeringChanged(int slot, bool answering, std::int64_t timeMs) {
        (void)slot;
        (void)answering;
        (void)timeMs;
    }
};

// Many listeners behind one, each told in the order it was added. One that throws is skipped
// for that sample: its own failure is its own to report, and must not cost the meter its poll.
class SampleListeners final : public SampleListener {
public:
    void add(SampleListener& listener);
    void remove(SampleListener& listener);
    [[nodiscard]] bool empty() const { return listeners_.empty(); }

    void sampleTaken(const LiveSample& sample) override;
    void answeringChanged(int slot, bool answering, std::int64_t timeMs) override;

private:
    std::vector<SampleListener*> listeners_;
};

}  // namespace dalmora
