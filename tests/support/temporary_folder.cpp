/*
 * Makes a uniquely named folder on construction and deletes it on destruction, unless the keep
 * variable is set by then.
 */
#include "tests/support/temporary_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder(const std::string& prefix, const char* keep_variable)
    : keep_variable_(keep_variable) {
    // mkdtemp replaces the X's in place, so afterwards the pattern holds the real path.
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    if (keep_variable_ && std::getenv(keep_variable_)) return;
    std::error_code ignored;
    // Owner rights come back first, because a read-only folder would refuse the removal of its
    // entries.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}
