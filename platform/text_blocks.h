#pragma once

// Long-lived text held in large blocks of memory of its own, asked of the system whole:
// the search index of a million names is tens of megabytes that live until the run
// ends. Kept among the walk's short-lived buffers, it would scatter their heap, and each
// of its pages would be faulted in one by one; a block comes in one step, as huge pages
// where the system gives them.

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarnwick {

class TextBlocks {
public:
    TextBlocks() = default;
    ~TextBlocks();
    TextBlocks(TextBlocks&& other) noexcept;
    TextBlocks& operator=(TextBlocks&& other) noexcept;
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // A copy of `text` that stays where it is while the blocks live; throws
    // std::bad_alloc when the system has no memory for another block.
    std::string_view Keep(std::string_view text);
    // The bytes handed out so far.
    std::size_t KeptBytes() const { return kept_; }

private:
    struct Block {
        char* start = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    void Release();

    std::vector<Block> blocks_;
    std::size_t kept_ = 0;
};

}  // namespace tarnwick
