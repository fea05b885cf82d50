// Writes the fuzz target's seed corpus (fuzz_corpus/): hand-built members of every
// method and setting, in the target's member form, and a few whole archives.
//   make_fuzz_seeds DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/unspool/test_support.h"

using namespace unspool_test;

namespace {

void write(const std::string& dir, const std::string& name, const Bytes& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

// The member form: method selectors, flags, size, data.
Bytes member(int method, int second_method, int flags, uint16_t size, const Bytes& data) {
    Bytes b;
    b.push_back(static_cast<char>(method + 7 * second_method));
    b.push_back(static_cast<char>(flags));
    b.push_back(static_cast<char>(size & 0xFF));
    b.push_back(static_cast<char>(size >> 8));
    return b + data;
}

Bytes shrunk() {
    BitWriter w;
    int width = 9;
    for (uint32_t c : {65u, 66u, 67u, 256u, 2u, 68u, 257u, 258u, 256u, 1u}) w.put_bits(c, width);
    width = 10;
    for (uint32_t c : {259u, 65u, 300u, 256u, 2u, 69u, 257u}) w.put_bits(c, width);
    return w.bytes();
}

Bytes reduced() {
    BitWriter w;
    for (int s = 255; s >= 0; --s) {
        const int count = s == 0 ? 3 : s == 'a' ? 2 : s == 144 ? 1 : 0;
        w.put_bits(static_cast<uint32_t>(count), 6);
        for (int i = 0; i < count; ++i) w.put_bits(static_cast<uint32_t>('a' + i), 8);
    }
    w.put_bits(0, 1).put_bits(0, 2);        // 'a' from set 0
    w.put_bits(1, 1).put_bits('x', 8);      // 'x' plain
    for (char c : std::string("hello world")) w.put_bits(static_cast<uint8_t>(c), 8);
    w.put_bits(144, 8).put_bits(0x7F, 8).put_bits(20, 8).put_bits(3, 8);  // a long copy
    w.put_bits(144, 8).put_bits(0, 1).put_bits(0, 1);  // 144, then 'a' from set 144
    return w.bytes();
}

Bytes imploded(bool tree) {
    std::vector<uint8_t> literal(256), length(64), distance(64);
    for (int s = 0; s < 256; ++s) literal[s] = s < 128 ? 8 : 9;
    for (int s = 0; s < 64; ++s) length[s] = s < 32 ? 6 : 7;
    for (int s = 0; s < 64; ++s) distance[s] = s < 16 ? 5 : 7;
    const SfCode l = sf_code(literal), n = sf_code(length), d = sf_code(distance);
    BitWriter w;
    for (char c : (tree ? l.description : Bytes()) + n.description + d.description) w.put_bits(static_cast<uint8_t>(c), 8);
    for (char c : std::string("implode")) {
        w.put_bits(1, 1);
        if (tree) {
            put_symbol(w, l, static_cast<uint8_t>(c));
        } else {
            w.put_bits(static_cast<uint8_t>(c), 8);
        }
    }
    w.put_bits(0, 1).put_bits(3, 6);  // a match: low distance bits (6 or 7 wide: both read fine)
    put_symbol(w, d, 0);
    put_symbol(w, n, 5);
    w.put_bits(0, 1).put_bits(0, 7);
    put_symbol(w, d, 1);
    put_symbol(w, n, 63);
    w.put_bits(200, 8);
    return w.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    write(dir, "stored", member(0, 1, 0, 11, "stored data"));
    write(dir, "shrunk", member(1, 2, 0, 0, shrunk()));
    for (int factor = 1; factor <= 4; ++factor)
        write(dir, "reduced" + std::to_string(factor), member(1 + factor, 1 + (factor % 4) + 1, 0, 400, reduced()));
    for (int flags : {0, 2, 4, 6})
        write(dir, "imploded" + std::to_string(flags), member(6, flags == 6 ? 5 : 6, flags, 600, imploded(flags & 4)));
    Bytes whole = "\x80" + archive({stored("A.TXT", "alpha"), coded("B.BIN", 1, shrunk(), "ABCDCD"),
                                    coded("C.BIN", 3, reduced(), Bytes(100, 'c')),
                                    coded("D.BIN", 6, imploded(true), Bytes(300, 'd'), 6),
                                    coded("E.BIN", 9, "unknown", "x")});
    write(dir, "archive", whole);
    write(dir, "archive-cut", whole.substr(0, 140));
    return 0;
}
