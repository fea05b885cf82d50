#include "tools/dist/demo_game.h"

#include "tools/dist/demo_content.h"
#include "tools/packer/implode.h"

namespace dist {
namespace {

using packer::MethodChoice;

constexpr MethodChoice coding(uint16_t method, uint16_t flags = 0) { return {false, {method, flags}}; }
constexpr MethodChoice BEST{true, {}};
constexpr uint16_t K8 = packer::IMPLODE_FLAG_8K_DICTIONARY;
constexpr uint16_t LIT = packer::IMPLODE_FLAG_LITERAL_TREE;

// Each file has a generator of its own, seeded from the demo seed and the file's place,
// so that changing how one file is made leaves the others as they were.
Random file_random(uint64_t seed, int place) {
    Random mix(seed ^ (0x9E3779B97F4A7C15ull * static_cast<uint64_t>(place + 1)));
    return Random(mix.next());
}

}  // namespace

packer::DosStamp demo_stamp() { return packer::dos_stamp(1991, 10, 31, 23, 59, 58); }

std::vector<DemoFile> make_demo_game(uint64_t seed) {
    int place = 0;
    auto random = [&]() { return file_random(seed, place++); };
    std::vector<DemoFile> files;
    auto add = [&](const char* name, Bytes bytes, MethodChoice method) {
        files.push_back({name, std::move(bytes), method});
    };

    Random r = random();
    add("MORVA.BIN", make_overlay(r, 380000), coding(packer::METHOD_IMPLODED, K8 | LIT));
    r = random();
    add("MORVA.EXE", make_executable(r, 221000), coding(packer::METHOD_IMPLODED, LIT));
    r = random();
    std::vector<PictureIndexEntry> index;
    add("MORVA.GFX", make_picture_library(r, 19, index), coding(packer::METHOD_REDUCED_4));
    add("MORVA.NDX", make_picture_index(index), coding(packer::METHOD_STORED));
    r = random();
    add("MVANIM.BIN", make_animation(r, 200), coding(packer::METHOD_IMPLODED, K8));
    r = random();
    add("MORVA.SND", make_sound_bank(r, 2100000), BEST);
    r = random();
    add("FONT1.FON", make_font(r, 8), coding(packer::METHOD_IMPLODED));
    r = random();
    add("FONT2.FON", make_font(r, 16), coding(packer::METHOD_REDUCED_1 + 1));
    r = random();
    add("BEEPER.BIN", make_sound_driver(r, SoundDevice::beeper), coding(packer::METHOD_SHRUNK));
    r = random();
    add("ADLIB.BIN", make_sound_driver(r, SoundDevice::adlib), coding(packer::METHOD_REDUCED_1 + 2));
    r = random();
    add("ROLAND.BIN", make_sound_driver(r, SoundDevice::roland), coding(packer::METHOD_REDUCED_1));
    r = random();
    add("SEQ1.DFF", make_music_sequence(r, 16), coding(packer::METHOD_SHRUNK));
    r = random();
    add("SEQ2.DFF", make_music_sequence(r, 24), coding(packer::METHOD_IMPLODED));
    r = random();
    add("SEQ3.DFF", make_music_sequence(r, 12), coding(packer::METHOD_REDUCED_4));
    r = random();
    add("SEQ4.DFF", make_music_sequence(r, 32), coding(packer::METHOD_IMPLODED, K8));
    r = random();
    add("SEQ5.DFF", make_music_sequence(r, 20), BEST);
    r = random();
    add("SEQ6.DFF", make_music_sequence(r, 28), coding(packer::METHOD_IMPLODED, K8 | LIT));
    r = random();
    add("STONES.GFX", make_tile_set(r, 800), BEST);
    return files;
}

}  // namespace dist
