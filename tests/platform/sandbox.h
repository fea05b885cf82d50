// The drives the DOS-semantics table runs on, made by the platform under test: folders
// in a temporary directory for the Linux platform, in-memory drives for the fake. The
// same table must give the same answers on both.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sandbox {

const char* name();  // "host" or "fake", for messages

// Fresh empty drives; the first is current, at its root. Open files are closed.
void reset(std::initializer_list<char> drives);
// Paths are given as they lie on the disk, '/' between names, in the case given (the
// Linux disk keeps it; DOS must find them whatever the case).
void put_file(char drive, const std::string& path, const std::string& bytes);
void put_dir(char drive, const std::string& path);
void make_read_only(char drive, const std::string& path);
// Names in a folder of the disk, in upper case, sorted.
std::vector<std::string> names_in(char drive, const std::string& path);
// From now on, writes take at most `bytes` more bytes into a file started afresh, as a
// full disk would; lift_limit ends that.
void limit_writes(char drive, uint32_t bytes);
void lift_limit();

}  // namespace sandbox
