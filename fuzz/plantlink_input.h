#pragma once

// The input of the plant link target: texts, each a length byte and that many bytes (cut short at
// the input's end; missing ones are absent). First the values of Dalmora.ini's [PlantLink] group
// in the order of kIniKeys (a length of 255 says the file lacks the key), then the computer's
// name, then the texts a live answer, an event and a slot carry. The seed maker writes inputs the
// same way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dalmora::fuzz {

inline constexpr std::array<std::string_view, 12> kIniKeys{
    "Enabled", "Host", "Port", "Tls", "CaFile", "CertFile", "KeyFile", "User", "Password", "TopicPrefix",
    "ConsoleName", "ValuesQos"};
inline constexpr std::uint8_t kAbsent = 255;

class TextReader {
public:
    explicit TextReader(std::span<const std::uint8_t> input) : input_(input) {}

    // The next text; nothing for an absent one (and for every one after the input's end).
    std::optional<std::string> next() {
        if (at_ >= input_.size()) return std::nullopt;
        const std::size_t length = input_[at_++];
        if (length == kAbsent) return std::nullopt;
        const std::size_t taken = std::min(length, input_.size() - at_);
        std::string text(reinterpret_cast<const char*>(input_.data() + at_), taken);
        at_ += taken;
        return text;
    }
    std::string nextOrEmpty() { return next().value_or(std::string()); }

private:
    std::span<const std::uint8_t> input_;
    std::size_t at_ = 0;
};

inline void appendText(std::vector<std::uint8_t>& input, const std::optional<std::string>& text) {
    if (!text) {
        input.push_back(kAbsent);
        return;
    }
    const std::size_t length = std::min<std::size_t>(text->size(), kAbsent - 1);
    input.push_back(static_cast<std::uint8_t>(length));
    input.insert(input.end(), text->begin(), text->begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace dalmora::fuzz
