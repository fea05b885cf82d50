// Packing a list of files into archive members, several at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/packer/methods.h"
#include "tools/packer/zip_archive.h"

namespace packer {

struct PackInput {
    std::string name;  // member name
    std::vector<uint8_t> bytes;
    MethodChoice method;
    DosStamp stamp;
};

// Called as each member is done, with it and its input: from the worker threads, but
// one call at a time.
using MemberDone = std::function<void(const ArchiveMember&, const PackInput&)>;

// Members in the order of `inputs`; `workers` threads share the encoding.
std::vector<ArchiveMember> pack_members(const std::vector<PackInput>& inputs, unsigned workers,
                                        const MemberDone& on_done = {});

}  // namespace packer
