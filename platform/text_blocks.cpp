#include "platform/text_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tarnwick {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
// The first block is small, so a small tree holds little; each next one doubles, up to
// the largest, which huge pages fill.
constexpr std::size_t FirstBlock = std::size_t{256} << 10;
constexpr std::size_t LargestBlock = std::size_t{8} << 20;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

// A block of `size` bytes, on a huge page boundary when it is as large as one, with its
// pages already in: faulting them in one at a time costs far more than copying the text.
char* MapBlock(std::size_t size) {
    const std::size_t slack = size >= HugePage ? HugePage : 0;
    void* mapped =
        ::mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<char*>(mapped);
    if (slack != 0) {
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        char* aligned = start + (RoundUp(address, HugePage) - address);
        if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
        if (const std::size_t tail = slack - static_cast<std::size_t>(aligned - start); tail != 0)
            ::munmap(aligned + size, tail);
        start = aligned;
        // Only a request: a system without transparent huge pages gives small ones.
        ::madvise(start, size, MADV_HUGEPAGE);
    }
    // Also only a request: where the system cannot fill the block ahead, its pages come
    // in as they are first written.
    ::madvise(start, size, MADV_POPULATE_WRITE);
    return start;
}

}  // namespace

TextBlocks::~TextBlocks() {
    Release();
}

TextBlocks::TextBlocks(TextBlocks&& other) noexcept
    : blocks_(std::move(other.blocks_)), kept_(std::exchange(other.kept_, 0)) {
    other.blocks_.clear();
}

TextBlocks& TextBlocks::operator=(TextBlocks&& other) noexcept {
    if (this != &other) {
        Release();
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        kept_ = std::exchange(other.kept_, 0);
    }
    return *this;
}

void TextBlocks::Release() {
    for (const Block& block : blocks_) ::munmap(block.start, block.size);
    blocks_.clear();
    kept_ = 0;
}

std::string_view TextBlocks::Keep(std::string_view text) {
    if (text.empty()) return {};
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < text.size()) {
        const std::size_t next =
            blocks_.empty() ? FirstBlock : std::min(blocks_.back().size * 2, LargestBlock);
        const std::size_t size = text.size() <= next ? next : RoundUp(text.size(), HugePage);
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back({MapBlock(size), size, 0});
    }
    Block& block = blocks_.back();
    char* at = block.start + block.used;
    std::memcpy(at, text.data(), text.size());
    block.used += text.size();
    kept_ += text.size();
    return {at, text.size()};
}

}  // namespace tarnwick
