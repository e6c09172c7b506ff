#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

namespace dalmora {

// Texts kept one after another in large blocks of their own, and let go of in the order they were
// kept. A journal that runs for weeks keeps thousands of short lines; as blocks of their own each
// would land in whatever gap the heap has, between the buffers of windows opened and closed, and
// keep that page in memory for as long as it is kept. Here they fill a few blocks, which go back
// to the system as a whole once their last text is let go of.
class KeptTexts {
public:
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    // Where a text is. Valid until it is let go of.
    struct Place {
        std::uint64_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    // Keeps a copy of `text`. A text longer than a block gets a block of its own size.
    [[nodiscard]] Place keep(std::string_view text);
    [[nodiscard]] std::string_view at(const Place& place) const;
    // Lets go of the oldest text still kept, which is `place`.
    void letGoOfOldest(const Place& place);

    // Bytes of the blocks that texts have been written to: what the texts keep resident.
    [[nodiscard]] std::size_t bytesUsed() const;
    [[nodiscard]] std::size_t blocks() const { return blocks_.size(); }

private:
    struct Block {
        std::unique_ptr<char[]> chars;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t kept = 0;  // texts in it not yet let go of
    };

    std::deque<Block> blocks_;      // oldest first; the last one takes new texts
    std::uint64_t firstBlock_ = 0;  // number of blocks_.front() since the start
};

}  // namespace dalmora
