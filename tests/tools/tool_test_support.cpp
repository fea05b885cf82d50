/*
 * Gives the tests their inputs and a way to run the built programs on them. The generators take
 * fixed seeds, so a failing input can be made again from its size and seed, and round_trip_inputs
 * gathers them into a labelled table. Tests write archives with write_bytes, run a program through
 * run_program or extract, and read the results back with read_bytes. The lookups for optional
 * programs and directories return nullopt, leaving the caller to decide whether to skip.
 */
#include "tests/tools/tool_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/dist/demo_content.h"

namespace tools_test {
namespace fs = std::filesystem;

// A file that cannot be opened comes back as empty Bytes, just as an empty file does.
Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs arguments[0] as a child in `directory` and collects its standard output and standard error
// in one string. The exit code stays -1 if the child was ended by a signal; 126 means the
// directory could not be entered, 127 that the program could not be started.
ProgramRun run_program(const fs::path& directory, const std::vector<std::string>& arguments,
                       size_t file_size_limit) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {-1, "pipe failed"};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_ends[1], 1);
        ::dup2(pipe_ends[1], 2);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        // This comes before execv, so a relative program path is resolved from `directory`, not
        // from the test's own directory.
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        // Zero means no limit. Both the ignored signal and the limit outlive execv, so they hold
        // for the program itself.
        if (file_size_limit > 0) {
            // a write past the limit then fails with EFBIG instead of ending the program
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {file_size_limit, file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    ProgramRun run{-1, ""};
    char chunk[4096];
    // Read to end of file before waiting: a child with more output than the pipe holds would
    // block, and waitpid with it. The end comes only because the parent has closed its own write
    // end.
    for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) run.output.append(chunk, static_cast<size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

fs::path repository_root() { return fs::path(MORVA_REPOSITORY_ROOT); }

// Sets `why` only when it returns nullopt; callers pass it on as their skip message.
std::optional<fs::path> host_unspool(std::string& why) {
#ifdef HOST_UNSPOOL_PROGRAM
    fs::path program(HOST_UNSPOOL_PROGRAM);
    if (fs::exists(program)) return program;
    why = "the host extractor " + program.string() + " has not been built";
#else
    why = "this build has no unspool target";
#endif
    return std::nullopt;
}

fs::path mkdist_program() { return fs::path(MKDIST_PROGRAM); }

std::optional<fs::path> fixture_dir() {
    fs::path dir(MORVA_FIXTURE_DIR);
    if (fs::is_directory(dir)) return dir;
    return std::nullopt;
}

ProgramRun extract(const fs::path& unspool, const fs::path& directory, const std::string& archive_name) {
    return run_program(directory, {unspool.string(), archive_name});
}

// Stops at exactly `size` bytes, in the middle of a word if need be.
Bytes english_text(size_t size, uint32_t seed) {
    static const char* words[] = {"the ",   "night ", "of ",     "Morva ", "long ",  "stone ",  "dark ",
                                  "and ",   "a ",     "tower. ", "went ",  "castle, ", "moon\r\n", "over ",
                                  "hills ", "where ", "she ",    "found ", "key ",   "door "};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const char* w = words[random() % (sizeof words / sizeof words[0])];
        for (; *w && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
    }
    return out;
}

Bytes random_bytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
}

// Symbol i occurs as often as the Fibonacci number at its place: 1, 1, 2, 3, 5 and so on. With 22
// symbols the last occurs 17711 times and the whole is 46367 bytes. As 37 is odd, up to 256
// symbols get distinct byte values.
Bytes fibonacci_counts(int symbols, uint32_t seed) {
    Bytes out;
    for (uint32_t i = 0, a = 1, b = 1; i < static_cast<uint32_t>(symbols); ++i, b += a, a = b - a)
        out.insert(out.end(), a, static_cast<uint8_t>(i * 37 + 5));  // spread over the byte values
    std::shuffle(out.begin(), out.end(), std::mt19937(seed));
    return out;
}

// Each byte of the second half has its match exactly `block_size` back, and random content makes
// long matches at shorter distances unlikely.
Bytes repeated_block(size_t block_size, uint32_t seed) {
    Bytes block = random_bytes(block_size, seed);
    Bytes out = block;
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// Tests find entries by label, so a renamed label must be changed there too.
std::vector<NamedInput> round_trip_inputs() {
    Bytes all_values(256);
    for (int i = 0; i < 256; ++i) all_values[i] = static_cast<uint8_t>(i);
    dist::Random random(7);
    Bytes text_and_noise;  // keeps the shrink dictionary changing: many partial clears
    Bytes text = english_text(300000, 11), noise = random_bytes(300000, 12);
    for (size_t i = 0; i < text.size(); ++i) {
        text_and_noise.push_back(text[i]);
        // One noise byte after every fifth text byte, from the first on: 360000 bytes in all.
        if (i % 5 == 0) text_and_noise.push_back(noise[i]);
    }
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"the DLE byte 144", {144}},
        {"all 256 byte values", all_values},
        {"a run of 70000 bytes", Bytes(70000, 'x')},
        {"a run of 144", Bytes(3000, 144)},
        {"text of 200000 bytes", english_text(200000, 1)},
        {"random bytes", random_bytes(30000, 2)},
        {"8194 bytes: one past the output window", english_text(8194, 3)},
        {"text and noise", text_and_noise},
        {"repeat 512 back", repeated_block(512, 4)},
        {"repeat 1024 back", repeated_block(1024, 5)},
        {"repeat 2048 back", repeated_block(2048, 6)},
        {"repeat 4096 back", repeated_block(4096, 7)},
        {"repeat 8192 back", repeated_block(8192, 8)},
        {"executable", dist::make_executable(random, 60000)},
        {"bytes of Fibonacci counts", fibonacci_counts(22, 1)},
    };
}

}  // namespace tools_test
