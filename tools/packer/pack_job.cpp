#include "tools/packer/pack_job.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace packer {

std::vector<ArchiveMember> pack_members(const std::vector<PackInput>& inputs, unsigned workers) {
    std::vector<ArchiveMember> members(inputs.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i; (i = next++) < inputs.size();)
            members[i] = make_member(inputs[i].name, inputs[i].bytes, inputs[i].method, inputs[i].stamp);
    };
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < std::max(1u, workers); ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return members;
}

}  // namespace packer
