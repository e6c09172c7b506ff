#include "console/kept_texts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace dalmora {

KeptTexts::Place KeptTexts::keep(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long to keep");
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < text.size()) {
        if (!blocks_.empty() && blocks_.back().kept == 0) {
            // Nothing left in the newest block: it is the one to drop, not to start another after.
            blocks_.pop_back();
            if (blocks_.empty()) ++firstBlock_;
        }
        Block block;
        block.capacity = std::max(kBlockBytes, text.size());
        // Not zeroed: a page of the block is touched only when a text is written to it.
        block.chars = std::make_unique_for_overwrite<char[]>(block.capacity);
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    Place place{firstBlock_ + blocks_.size() - 1, static_cast<std::uint32_t>(block.used),
                static_cast<std::uint32_t>(text.size())};
    if (!text.empty()) std::memcpy(block.chars.get() + block.used, text.data(), text.size());
    block.used += text.size();
    ++block.kept;
    return place;
}

std::string_view KeptTexts::at(const Place& place) const {
    if (place.block < firstBlock_ || place.block - firstBlock_ >= blocks_.size()) throw std::out_of_range("text not kept");
    const Block& block = blocks_[static_cast<std::size_t>(place.block - firstBlock_)];
    if (place.offset > block.used || place.size > block.used - place.offset) throw std::out_of_range("text not kept");
    return {block.chars.get() + place.offset, place.size};
}

void KeptTexts::letGoOfOldest(const Place& place) {
    if (blocks_.empty() || place.block != firstBlock_ || blocks_.front().kept == 0) return;
    Block& oldest = blocks_.front();
    if (--oldest.kept > 0) return;
    if (blocks_.size() > 1) {
        blocks_.pop_front();
        ++firstBlock_;
    } else {
        oldest.used = 0;  // the only block, empty: the next texts start at its beginning
    }
}

std::size_t KeptTexts::bytesUsed() const {
    std::size_t bytes = 0;
    for (const Block& block : blocks_) bytes += block.used;
    return bytes;
}

}  // namespace dalmora
