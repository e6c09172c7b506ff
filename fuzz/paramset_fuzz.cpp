// Any file as a parameter set: read without a crash or a sanitizer's report, refused with a
// reason or taken; a set it takes holds its registers once each in address order, is written back
// and reads again as the same set, and can stand beside a meter of its model in the comparison.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/finding.h"
#include "paramsets/parameter_set.h"
#include "paramsets/window_sets.h"
#include "paramsets/set_world.h"

namespace dalmora::fuzz {
namespace {

void exercise(std::string_view bytes) {
    const paramsets::ReadSet read = paramsets::readSet(bytes);
    if (!read.set) {
        require(!read.whyNot.empty(), "a file refused without a reason");
        return;
    }
    const paramsets::ParameterSet& set = *read.set;
    require(!set.model.empty(), "a set of no model");
    require(std::adjacent_find(set.rows.begin(), set.rows.end(),
                               [](const auto& a, const auto& b) { return a.reg >= b.reg; }) == set.rows.end(),
            "rows not once each in address order");

    const std::string text = paramsets::setText(set);
    const paramsets::ReadSet again = paramsets::readSet(text);
    if (text.size() > paramsets::kLargestSetFile) {
        require(!again.set, "a set written larger than any is read");
    } else {
        require(again.set && *again.set == set, "a set written back reads otherwise");
    }

    // Beside a meter of its model: every text, raw value and register of the file goes through
    // the model's formats.
    for (const ModelMap* map : register_maps::kMaps) {
        if (map->name != set.model) continue;
        const testing::Meter meter{set.model, {{map->dpRegister, 1}}};
        const auto rows = paramsets::compare(set, meter.set(), meter.layout(), meter.map());
        for (const auto& row : rows) require(!row.tickable || row.differs, "a tick box on a register that does not differ");
    }
}

}  // namespace
}  // namespace dalmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dalmora::fuzz::exercise(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
