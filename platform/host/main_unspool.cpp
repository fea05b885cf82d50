// Linux start-up of the extractor: the drive mapping, the parameters as DOS would hand
// them over, and the way out through program_exit.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    std::string complaints = host::load_drive_map();
    if (!complaints.empty()) std::fputs(complaints.c_str(), stderr);
    std::vector<std::string> parameters = host::dos_parameters(argc, argv);
    parameters.insert(parameters.begin(), argc > 0 ? argv[0] : "unspool");
    std::vector<char*> arguments;
    for (std::string& parameter : parameters) arguments.push_back(parameter.data());
    arguments.push_back(nullptr);
    int code = unspool_main(static_cast<int>(parameters.size()), arguments.data());
    platform::program_exit(static_cast<uint8_t>(code));
}
