// A folder of its own for one test, under the system's temporary folder, removed with
// everything in it (read-only entries included) when the test is done. A DOSBox test's
// folders are kept when MORVA_KEEP_DOSBOX_FILES is set, to look at what DOS left.
#pragma once

#include <filesystem>
#include <string>

class TemporaryFolder {
public:
    // `prefix` starts the folder's name; `keep_variable`, when set in the environment,
    // keeps the folder after the test.
    explicit TemporaryFolder(const std::string& prefix = "morva-test", const char* keep_variable = nullptr);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    const char* keep_variable_;
};

// The folders of the DOSBox tests, kept with MORVA_KEEP_DOSBOX_FILES.
class DosboxFolder : public TemporaryFolder {
public:
    explicit DosboxFolder(const std::string& prefix = "morva-dosbox")
        : TemporaryFolder(prefix, "MORVA_KEEP_DOSBOX_FILES") {}
};
