// DOS memory blocks on Linux: a table of byte blocks, each addressed by a segment of its
// own, and the reads and writes between a file and a block.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "platform/common/dos_names.h"
#include "platform/host/host_handles.h"
#include "platform/host/host_requests.h"
#include "platform/platform.h"

namespace host {
namespace {

// Segments are handles into this table.
constexpr int BLOCK_COUNT = 16;
constexpr uint16_t FIRST_SEGMENT = 0x2000;
constexpr uint16_t SEGMENT_STEP = 0x0800;
constexpr uint32_t CONVENTIONAL_PARAGRAPHS = 0x9000;  // what a DOS program might find free

std::array<std::vector<uint8_t>, BLOCK_COUNT> blocks;
std::array<bool, BLOCK_COUNT> block_used{};

std::vector<uint8_t>* block_of(uint16_t segment) {
    if (segment < FIRST_SEGMENT || (segment - FIRST_SEGMENT) % SEGMENT_STEP) return nullptr;
    size_t index = (segment - FIRST_SEGMENT) / SEGMENT_STEP;
    return index < BLOCK_COUNT && block_used[index] ? &blocks[index] : nullptr;
}

}  // namespace
}  // namespace host

namespace platform {

using host::done;
using host::failed;

Result memory_allocate(uint16_t paragraphs) {
    uint32_t in_use = 0;
    int free_slot = -1;
    for (int i = 0; i < host::BLOCK_COUNT; ++i) {
        if (host::block_used[i]) in_use += static_cast<uint32_t>(host::blocks[i].size() / 16);
        else if (free_slot < 0) free_slot = i;
    }
    if (free_slot < 0 || in_use + paragraphs > host::CONVENTIONAL_PARAGRAPHS)
        return failed(dosnames::ERROR_NOT_ENOUGH_MEMORY);
    host::blocks[free_slot].assign(static_cast<size_t>(paragraphs) * 16, 0);
    host::block_used[free_slot] = true;
    return done(static_cast<uint16_t>(host::FIRST_SEGMENT + free_slot * host::SEGMENT_STEP));
}

void memory_free(uint16_t segment) {
    std::vector<uint8_t>* block = host::block_of(segment);
    if (block == nullptr) return;
    size_t index = (segment - host::FIRST_SEGMENT) / host::SEGMENT_STEP;
    host::block_used[index] = false;
    std::vector<uint8_t>().swap(*block);
}

// A transfer is kept inside its block: on DOS it would run over whatever follows it.
Result file_read_far(uint16_t handle, uint16_t segment, uint16_t count) {
    std::vector<uint8_t>* block = host::block_of(segment);
    if (block == nullptr) return failed(dosnames::ERROR_INVALID_BLOCK);
    return host::read_into(handle, block->data(), static_cast<uint16_t>(std::min<size_t>(count, block->size())));
}

Result file_write_far(uint16_t handle, uint16_t segment, uint16_t count) {
    std::vector<uint8_t>* block = host::block_of(segment);
    if (block == nullptr) return failed(dosnames::ERROR_INVALID_BLOCK);
    return host::write_from(handle, block->data(), static_cast<uint16_t>(std::min<size_t>(count, block->size())));
}

}  // namespace platform
