// The fake machine as a whole: its one module-wide state, reset, the injected failures and
// conventional memory.
#include "platform/fake/fake_machine.h"

namespace fake {

Machine machine = initial_machine();

Drive empty_drive(int index, int disk_count) {
    Drive drive;
    drive.present = true;
    drive.disks.resize(std::max(disk_count, 1));
    bool floppy = index < 2;
    drive.space = floppy ? platform::FreeSpace{1, 2847, 512, 2847} : platform::FreeSpace{16, 32000, 512, 40000};
    return drive;
}

// The machine after reset(): the console on handles 0 to 2, one empty drive C:, current.
Machine initial_machine() {
    Machine m;
    m.handles[0].kind = HandleKind::console_in;
    m.handles[1].kind = HandleKind::console_out;
    m.handles[2].kind = HandleKind::console_error;
    m.drives[2] = empty_drive(2, 1);
    return m;
}

uint16_t injected_error(Service service) {
    int call = ++machine.calls[static_cast<size_t>(service)];
    for (const auto& [which, failure] : machine.failures) {
        if (which != service || call < failure.first_call) continue;
        if (failure.count == 0 || call < failure.first_call + failure.count) return failure.error;
    }
    return 0;
}

// The count a read of `service` may deliver under reads_stop_after; a program that keeps
// reading a source that gives nothing would never end, so the test is stopped instead.
constexpr int EMPTY_READS_BEFORE_GIVING_UP = 100;

uint16_t readable_count(Service service, uint16_t count) {
    auto limit = machine.read_limits.find(service);
    if (limit == machine.read_limits.end()) return count;
    if (limit->second.bytes_left == 0 && ++limit->second.empty_reads > EMPTY_READS_BEFORE_GIVING_UP) {
        ADD_FAILURE() << "fake: the program goes on reading a source that gives no bytes";
        throw ProgramExit{255};
    }
    return static_cast<uint16_t>(std::min<uint32_t>(count, limit->second.bytes_left));
}

void count_read(Service service, const Result& read) {
    auto limit = machine.read_limits.find(service);
    if (limit != machine.read_limits.end() && read.ok()) limit->second.bytes_left -= read.value;
}

void reset() { machine = initial_machine(); }

void fail_call(Service service, int nth, uint16_t error, int count) {
    int first = machine.calls[static_cast<size_t>(service)] + nth;
    machine.failures.push_back({service, InjectedFailure{first, count, error}});
}

void reads_stop_after(Service service, uint32_t bytes) { machine.read_limits[service] = ReadLimit{bytes}; }

int call_count(Service service) {
    return machine.calls[static_cast<size_t>(service)];
}

void set_memory_available(uint32_t paragraphs) {
    machine.memory_available = paragraphs;
}

std::vector<uint8_t>* memory_block(uint16_t segment) {
    auto found = machine.blocks.find(segment);
    return found == machine.blocks.end() ? nullptr : &found->second;
}

// A far transfer must stay inside its block: on DOS it would run over whatever follows.
std::vector<uint8_t>* far_block(uint16_t segment, uint16_t count) {
    std::vector<uint8_t>* block = memory_block(segment);
    if (block == nullptr) {
        ADD_FAILURE() << "fake: far transfer with segment " << segment << ", which is not allocated";
        return nullptr;
    }
    if (count > block->size()) {
        ADD_FAILURE() << "fake: far transfer of " << count << " bytes into a block of " << block->size();
        return nullptr;
    }
    return block;
}

}  // namespace fake

namespace platform {

using fake::Service;
using namespace fake;  // the machine's internals

Result memory_allocate(uint16_t paragraphs) {
    if (uint16_t e = injected_error(Service::memory_allocate)) return failed(e);
    if (paragraphs > machine.memory_available) return Result{0, ERROR_NOT_ENOUGH_MEMORY};
    machine.memory_available -= paragraphs;
    uint16_t segment = machine.next_segment;
    machine.next_segment = static_cast<uint16_t>(machine.next_segment + paragraphs + 1);  // + its arena header
    machine.blocks[segment].assign(static_cast<size_t>(paragraphs) * 16, 0);
    return done(segment);
}

void memory_free(uint16_t segment) {
    auto found = machine.blocks.find(segment);
    if (found == machine.blocks.end()) {
        ADD_FAILURE() << "fake: memory_free of segment " << segment << ", which is not allocated";
        return;
    }
    machine.memory_available += static_cast<uint32_t>(found->second.size() / 16);
    machine.blocks.erase(found);
}

}  // namespace platform
