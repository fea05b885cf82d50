// The extractor on the in-memory machine, for its tests, the fuzz target and the
// benchmarks; the archives it is given come from tests/support/zip_builder.h.
#pragma once

#include <string>
#include <vector>

#include "tests/support/zip_builder.h"

namespace unspool_test {

using namespace zip_builder;

// The extractor on the in-memory machine, run in C:\ with the archive at C:\T.ZIP.
struct Outcome {
    int exit_code;
    std::string console;
};
Outcome run_unspool(const Bytes& archive_bytes);
Outcome run_unspool_args(const std::vector<std::string>& args);
Bytes file_or_empty(const std::string& dos_path);
// The console line of a member that extracts cleanly.
std::string member_line(const std::string& label, const std::string& name, size_t output_size);

}  // namespace unspool_test
