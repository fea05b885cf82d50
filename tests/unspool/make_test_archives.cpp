// Writes the hand-built archives (for the DOSBox comparison) or the fuzz seeds.
//   make_test_archives archives DIR
//   make_test_archives seeds DIR      (the corpus kept in fuzz_corpus/)
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/unspool/hand_built.h"

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "archives" && mode != "seeds") {
        std::fprintf(stderr, "usage: make_test_archives archives|seeds DIR\n");
        return 2;
    }
    const auto files = mode == "archives" ? unspool_test::hand_built_archives() : unspool_test::fuzz_seeds();
    for (const auto& [name, bytes] : files) std::ofstream(std::string(argv[2]) + "/" + name, std::ios::binary) << bytes;
    return 0;
}
