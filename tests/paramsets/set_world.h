#pragma once

// Sets of the window as a meter's answers fill it, without the window: every register the
// model's layout shows, its text made by the model's format from the words given (0 for the
// others) at the decimal point of the words' DP register.

#include <map>
#include <string>
#include <vector>

#include "drivers/register_maps.h"
#include "paramsets/window_sets.h"
#include "paramwin/layouts.h"

namespace dalmora::testing {

// A window that only keeps what a Read All put into it.
class ReadView final : public ParameterView {
public:
    [[nodiscard]] std::string caption(int) const override { return {}; }
    void setStatus(const std::string&) override {}
    [[nodiscard]] std::string text(int reg) const override { return shown.count(reg) ? shown.at(reg) : std::string(); }
    void setText(int reg, const std::string& text) override { shown[reg] = text; }
    [[nodiscard]] int selectedIndex(int) const override { return -1; }
    void setSelectedIndex(int, int) override {}
    void setWords(int reg, std::span<const std::uint16_t> words) override { held[reg].assign(words.begin(), words.end()); }
    [[nodiscard]] std::vector<std::uint16_t> words(int reg) const override {
        return held.count(reg) ? held.at(reg) : std::vector<std::uint16_t>{};
    }

    std::map<int, std::string> shown;
    std::map<int, std::vector<std::uint16_t>> held;
};

struct Meter {
    std::string model;
    std::map<int, std::uint16_t> words;  // the parameter registers that are not 0

    [[nodiscard]] const ModelMap& map() const { return *register_maps::findModelMap(model); }
    [[nodiscard]] const paramwin::ParameterLayout& layout() const { return *paramwin::findLayout(model); }

    [[nodiscard]] std::uint16_t word(int reg) const { return words.count(reg) ? words.at(reg) : 0; }

    // The set of its window after a Read All, saved with `station`.
    [[nodiscard]] paramsets::ParameterSet set(const std::string& station = "1") const {
        const int decimals = map().dpCodes.decimals(map().dpCodes.kept(word(map().dpRegister)));
        ReadView view;
        for (const paramwin::LayoutRow& row : layout().rows) {
            if (row.isLive()) continue;
            for (const RegisterSpec& entry : map().parameters) {
                if (entry.shownAt() != row.reg) continue;
                std::vector<std::uint16_t> held;
                for (int k = 0; k < static_cast<int>(wordCount(entry.format)); ++k) held.push_back(word(entry.address + k));
                view.setText(row.reg, decodeValue(entry.format, held, decimals, entry.choices, entry.base));
                view.setWords(row.reg, held);
            }
        }
        return paramsets::setOfWindow(layout(), map(), view, {station, "Furnace, east", "2024-05-01 12:34:56", "Dalmora 1.0.0"});
    }
};

}  // namespace dalmora::testing
