// Made-up contents of the kinds a DOS game of its time ships: executable code, 256-colour
// pictures, animation frames, sound samples, bitmap fonts, sound drivers with their
// instrument banks, music sequences and tiles. Everything follows from the random
// generator's seed, so a demo distribution is the same on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dist {

// splitmix64: small, fast, and the same sequence on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    int between(int low, int high) { return low + static_cast<int>(below(static_cast<uint32_t>(high - low + 1))); }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

private:
    uint64_t state_;
};

using Bytes = std::vector<uint8_t>;

// An MZ executable of about `size` bytes: header, relocation table, code, then data with
// the game's message texts.
Bytes make_executable(Random& random, size_t size);
// Code and data of an overlay (no MZ header), as the executable loads it.
Bytes make_overlay(Random& random, size_t size);

struct PictureIndexEntry {
    std::string name;
    uint32_t offset;
    uint32_t size;
};
// A picture library of 320x200 pictures with their palettes; `index` gets one entry each.
Bytes make_picture_library(Random& random, int pictures, std::vector<PictureIndexEntry>& index);
// The index file of a picture library: name, offset and size of each picture.
Bytes make_picture_index(const std::vector<PictureIndexEntry>& index);

Bytes make_animation(Random& random, int frames);
Bytes make_sound_bank(Random& random, size_t sample_bytes);
Bytes make_font(Random& random, int glyph_height);

enum class SoundDevice { beeper, adlib, roland };
Bytes make_sound_driver(Random& random, SoundDevice device);

Bytes make_music_sequence(Random& random, int patterns);
Bytes make_tile_set(Random& random, int tiles);

}  // namespace dist
