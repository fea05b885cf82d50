#include "tests/unspool/unspool_run.h"

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"

namespace unspool_test {

Outcome run_unspool_args(const std::vector<std::string>& args) {
    Outcome r;
    r.exit_code = fake::run_program(unspool_main, args);
    r.console = fake::console_output();
    return r;
}

Outcome run_unspool(const Bytes& archive_bytes) {
    fake::put_file("C:\\T.ZIP", archive_bytes);
    return run_unspool_args({"UNSPOOL", "T.ZIP"});
}

Bytes file_or_empty(const std::string& dos_path) { return fake::file_bytes(dos_path).value_or(Bytes{}); }

std::string member_line(const std::string& label, const std::string& name, size_t output_size) {
    return label + name + " ..." + std::string(output_size / 8193, '.') + "  done.\r\n";
}

}  // namespace unspool_test
