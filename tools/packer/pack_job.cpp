#include "tools/packer/pack_job.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace packer {

std::vector<ArchiveMember> pack_members(const std::vector<PackInput>& inputs, unsigned workers,
                                        const MemberDone& on_done) {
    std::vector<ArchiveMember> members(inputs.size());
    std::atomic<size_t> next{0};
    std::mutex reporting;
    auto work = [&]() {
        for (size_t i; (i = next++) < inputs.size();) {
            members[i] = make_member(inputs[i].name, inputs[i].bytes, inputs[i].method, inputs[i].stamp);
            if (on_done) {
                std::lock_guard<std::mutex> one_at_a_time(reporting);
                on_done(members[i], inputs[i]);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < std::max(1u, workers); ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return members;
}

}  // namespace packer
