#include "tools/dist/demo_content.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dist {
namespace {

void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put_text(Bytes& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

// ---- Code -------------------------------------------------------------------------------
// Real-mode code is a stream of a few dozen common instruction forms with varying
// operands; functions open and close with the same frame idioms. That mix, not random
// bytes, is what makes executables compress the way they do.

struct InstructionForm {
    std::array<uint8_t, 3> opcode;
    uint8_t opcode_bytes;
    uint8_t operand_bytes;  // immediate or displacement after the opcode
    uint8_t weight;
};

constexpr InstructionForm instruction_forms[] = {
    {{0xB8}, 1, 2, 6},        // mov ax, imm16
    {{0xBB}, 1, 2, 3},        // mov bx, imm16
    {{0xB9}, 1, 2, 2},        // mov cx, imm16
    {{0x8B, 0x46}, 2, 1, 8},  // mov ax, [bp+d8]
    {{0x89, 0x46}, 2, 1, 6},  // mov [bp+d8], ax
    {{0x8B, 0x5E}, 2, 1, 4},  // mov bx, [bp+d8]
    {{0xA1}, 1, 2, 5},        // mov ax, [m16]
    {{0xA3}, 1, 2, 4},        // mov [m16], ax
    {{0xE8}, 1, 2, 7},        // call rel16
    {{0x9A}, 1, 4, 2},        // call far
    {{0x3D}, 1, 2, 3},        // cmp ax, imm16
    {{0x83, 0x7E}, 2, 2, 3},  // cmp word [bp+d8], imm8
    {{0x74}, 1, 1, 4},        // jz rel8
    {{0x75}, 1, 1, 4},        // jnz rel8
    {{0xEB}, 1, 1, 3},        // jmp rel8
    {{0xE9}, 1, 2, 1},        // jmp rel16
    {{0x50}, 1, 0, 5},        // push ax
    {{0x56}, 1, 0, 2},        // push si
    {{0x57}, 1, 0, 2},        // push di
    {{0x5E}, 1, 0, 2},        // pop si
    {{0x5F}, 1, 0, 2},        // pop di
    {{0xFF, 0x76}, 2, 1, 4},  // push [bp+d8]
    {{0x83, 0xC4}, 2, 1, 4},  // add sp, imm8
    {{0x03, 0xC3}, 2, 0, 2},  // add ax, bx
    {{0x2B, 0xC1}, 2, 0, 1},  // sub ax, cx
    {{0x33, 0xC0}, 2, 0, 3},  // xor ax, ax
    {{0x0B, 0xC0}, 2, 0, 3},  // or ax, ax
    {{0xD1, 0xE0}, 2, 0, 1},  // shl ax, 1
    {{0x26, 0x8B, 0x07}, 3, 0, 2},  // mov ax, es:[bx]
    {{0xC4, 0x5E}, 2, 1, 2},  // les bx, [bp+d8]
    {{0xCD, 0x21}, 2, 0, 2},  // int 21h
    {{0xCD, 0x10}, 2, 0, 1},  // int 10h
    {{0xF3, 0xA5}, 2, 0, 1},  // rep movsw
    {{0x40}, 1, 0, 2},        // inc ax
    {{0x48}, 1, 0, 1},        // dec ax
};

const InstructionForm& pick_form(Random& random) {
    static const int total = [] {
        int sum = 0;
        for (const InstructionForm& f : instruction_forms) sum += f.weight;
        return sum;
    }();
    int ticket = static_cast<int>(random.below(static_cast<uint32_t>(total)));
    for (const InstructionForm& f : instruction_forms) {
        if (ticket < f.weight) return f;
        ticket -= f.weight;
    }
    return instruction_forms[0];
}

// Operands repeat: a program addresses the same variables, frame slots and functions
// over and over, so operands come from small pools most of the time.
void put_operand(Random& random, Bytes& out, int bytes, const std::vector<uint16_t>& variables) {
    if (bytes == 1) {
        static const uint8_t frame_slots[] = {0x04, 0x06, 0x08, 0x0A, 0xFE, 0xFC, 0xFA, 0xF8, 0xF6};
        out.push_back(random.below(5) ? frame_slots[random.below(sizeof frame_slots)]
                                      : static_cast<uint8_t>(random.below(256)));
        return;
    }
    for (int i = 0; i < bytes; i += 2) {
        uint16_t v = random.below(4) ? variables[random.below(static_cast<uint32_t>(variables.size()))]
                                     : static_cast<uint16_t>(random.below(65536));
        put16(out, v);
    }
}

void put_code(Random& random, Bytes& out, size_t code_bytes) {
    std::vector<uint16_t> variables(96);
    for (uint16_t& v : variables) v = static_cast<uint16_t>(0x0100 + 2 * random.below(0x1800));
    const size_t end = out.size() + code_bytes;
    while (out.size() < end) {
        // push bp; mov bp, sp; sub sp, locals
        const uint8_t prologue[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC};
        out.insert(out.end(), prologue, prologue + sizeof prologue);
        out.push_back(static_cast<uint8_t>(2 * random.between(1, 8)));
        for (int n = random.between(8, 60); n > 0; --n) {
            const InstructionForm& f = pick_form(random);
            out.insert(out.end(), f.opcode.begin(), f.opcode.begin() + f.opcode_bytes);
            put_operand(random, out, f.operand_bytes, variables);
        }
        // mov sp, bp; pop bp; ret
        const uint8_t epilogue[] = {0x8B, 0xE5, 0x5D, 0xC3};
        out.insert(out.end(), epilogue, epilogue + sizeof epilogue);
    }
    out.resize(end);
}

// ---- Texts ------------------------------------------------------------------------------

constexpr const char* words[] = {
    "the",    "night",  "of",     "Morva",  "long",   "stone",  "circle", "tower",  "you",   "are",
    "in",     "a",      "dark",   "cold",   "hall",   "door",   "is",     "locked", "key",   "north",
    "south",  "east",   "west",   "there",  "old",    "witch",  "moon",   "rises",  "over",  "hills",
    "lantern","burns",  "low",    "take",   "give",   "open",   "close",  "cannot", "see",   "here",
    "nothing","happens","river",  "bridge", "guard",  "sleeps", "gate",   "village","inn",   "keeper",
};

void put_sentence(Random& random, Bytes& out) {
    int count = random.between(3, 12);
    for (int i = 0; i < count; ++i) {
        const char* w = words[random.below(sizeof words / sizeof words[0])];
        if (i > 0) out.push_back(' ');
        size_t start = out.size();
        put_text(out, w);
        if (i == 0) out[start] = static_cast<uint8_t>(std::toupper(out[start]));
    }
    out.push_back(random.below(4) ? '.' : '!');
    out.push_back(0);
}

void put_data(Random& random, Bytes& out, size_t data_bytes) {
    const size_t end = out.size() + data_bytes;
    while (out.size() < end) {
        switch (random.below(3)) {
            case 0:  // a block of messages
                for (int n = random.between(5, 30); n > 0; --n) put_sentence(random, out);
                break;
            case 1:  // a table of words: offsets, counters, coordinates
                for (int n = random.between(16, 128), base = random.between(0, 4000); n > 0; --n)
                    put16(out, static_cast<uint32_t>(base + n * random.between(1, 12)));
                break;
            default:  // zero-filled storage
                out.insert(out.end(), static_cast<size_t>(random.between(64, 1024)), 0);
                break;
        }
    }
    out.resize(end);
}

// ---- Pictures ---------------------------------------------------------------------------

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;

void put_palette(Random& random, Bytes& out) {
    // 16 ramps of 16 shades, 6-bit VGA components.
    for (int ramp = 0; ramp < 16; ++ramp) {
        int r = random.between(0, 63), g = random.between(0, 63), b = random.between(0, 63);
        for (int shade = 0; shade < 16; ++shade) {
            out.push_back(static_cast<uint8_t>(r * shade / 15));
            out.push_back(static_cast<uint8_t>(g * shade / 15));
            out.push_back(static_cast<uint8_t>(b * shade / 15));
        }
    }
}

// A landscape: a dithered sky, a wavy horizon, textured ground and shaded stones.
void put_landscape(Random& random, Bytes& out) {
    std::vector<uint8_t> pixels(SCREEN_WIDTH * SCREEN_HEIGHT);
    const int sky_ramp = random.between(0, 15), ground_ramp = random.between(0, 15);
    const double wave = 0.01 + random.unit() * 0.05, phase = random.unit() * 6.28;
    const int horizon = random.between(70, 130);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            int ground_line = horizon + static_cast<int>(std::sin(x * wave + phase) * 12);
            int shade;
            int ramp;
            if (y < ground_line) {
                ramp = sky_ramp;
                shade = std::clamp(15 - y * 12 / std::max(ground_line, 1) + static_cast<int>(random.below(3)), 0, 15);
            } else {
                ramp = ground_ramp;
                shade = std::clamp(4 + (y - ground_line) / 12 + static_cast<int>(random.below(6)), 0, 15);
            }
            pixels[y * SCREEN_WIDTH + x] = static_cast<uint8_t>(ramp * 16 + shade);
        }
    }
    for (int stones = random.between(3, 9); stones > 0; --stones) {
        int cx = random.between(10, 310), cy = random.between(horizon, 190);
        int rx = random.between(6, 30), ry = random.between(8, 40);
        int ramp = random.between(0, 15);
        for (int y = std::max(0, cy - ry); y < std::min(SCREEN_HEIGHT, cy + ry); ++y)
            for (int x = std::max(0, cx - rx); x < std::min(SCREEN_WIDTH, cx + rx); ++x) {
                double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
                double d = dx * dx + dy * dy;
                if (d < 1.0)
                    pixels[y * SCREEN_WIDTH + x] =
                        static_cast<uint8_t>(ramp * 16 + std::clamp(static_cast<int>(14 - 10 * d - dx * 3), 1, 15));
            }
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
}

// ---- Sound ------------------------------------------------------------------------------

void put_tone(Random& random, Bytes& out, int samples, int rate) {
    double frequency = 110.0 * std::pow(2.0, random.between(0, 36) / 12.0);
    double harmonics[3] = {1.0, random.unit() * 0.5, random.unit() * 0.3};
    double attack = samples * 0.05, decay = samples * (0.3 + random.unit() * 0.5);
    for (int i = 0; i < samples; ++i) {
        double envelope = i < attack ? i / attack : std::exp(-(i - attack) / decay);
        double t = static_cast<double>(i) / rate, v = 0;
        for (int h = 0; h < 3; ++h) v += harmonics[h] * std::sin(2 * M_PI * frequency * (h + 1) * t);
        v = v * envelope * 50 + (random.unit() - 0.5) * 16;
        out.push_back(static_cast<uint8_t>(std::clamp(128 + static_cast<int>(v), 0, 255)));
    }
}

void put_noise(Random& random, Bytes& out, int samples) {
    double level = 0, smoothing = 0.2 + random.unit() * 0.7;
    for (int i = 0; i < samples; ++i) {
        double envelope = std::exp(-3.0 * i / samples);
        level = level * smoothing + (random.unit() - 0.5) * (1 - smoothing) * 200;
        out.push_back(static_cast<uint8_t>(std::clamp(128 + static_cast<int>(level * envelope), 0, 255)));
    }
}

// ---- Fonts and glyphs -------------------------------------------------------------------

void put_glyph(Random& random, Bytes& out, int code, int height) {
    std::vector<uint8_t> rows(static_cast<size_t>(height), 0);
    if (code > 32 && code < 127) {
        int top = height / 4, bottom = height - height / 8 - 1;
        for (int strokes = random.between(2, 4); strokes > 0; --strokes) {
            if (random.below(2)) {  // vertical stroke
                uint8_t column = static_cast<uint8_t>(0x80 >> random.between(1, 6));
                for (int y = top + random.between(0, 2); y <= bottom; ++y) rows[y] |= column;
            } else {  // horizontal stroke
                int y = random.between(top, bottom);
                rows[y] |= static_cast<uint8_t>(0x7E & (0xFF << random.between(0, 3)));
            }
        }
    } else if (code >= 0xB0 && code <= 0xDF) {  // box drawing: lines through the middle
        for (int y = 0; y < height; ++y) rows[y] = (code & 1) ? 0x18 : (y == height / 2 ? 0xFF : 0x18);
    }
    out.insert(out.end(), rows.begin(), rows.end());
}

// ---- Music ------------------------------------------------------------------------------

void put_delta(Bytes& out, uint32_t ticks) {
    // variable-length: 7 bits a byte, high bit set on all but the last
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(ticks & 0x7F);
        ticks >>= 7;
    } while (ticks);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

}  // namespace

Bytes make_overlay(Random& random, size_t size) {
    Bytes out;
    put_text(out, "MVOVL");
    out.push_back(1);
    put16(out, static_cast<uint32_t>(size));
    put_code(random, out, (size - out.size()) * 3 / 5);
    put_data(random, out, size - out.size());
    return out;
}

Bytes make_executable(Random& random, size_t size) {
    constexpr int relocations = 412;
    constexpr int header_paragraphs = (28 + relocations * 4 + 15) / 16;
    Bytes out;
    put_text(out, "MZ");
    put16(out, static_cast<uint32_t>(size % 512));       // bytes on the last page
    put16(out, static_cast<uint32_t>((size + 511) / 512));  // pages
    put16(out, relocations);
    put16(out, header_paragraphs);
    put16(out, 0x0400);  // minimum extra paragraphs
    put16(out, 0xFFFF);  // maximum extra paragraphs
    put16(out, static_cast<uint32_t>((size / 16) + 0x100));  // initial SS
    put16(out, 0x0800);  // initial SP
    put16(out, 0);       // checksum
    put16(out, 0x0010);  // initial IP
    put16(out, 0);       // initial CS
    put16(out, 28);      // relocation table offset
    put16(out, 0);       // overlay number
    for (int i = 0; i < relocations; ++i) {
        put16(out, static_cast<uint32_t>(random.below(0xFFF0)));
        put16(out, static_cast<uint32_t>(random.below(8) * 0x1000));
    }
    out.resize(static_cast<size_t>(header_paragraphs) * 16, 0);
    put_code(random, out, (size - out.size()) * 2 / 3);
    put_data(random, out, size - out.size());
    return out;
}

Bytes make_picture_library(Random& random, int pictures, std::vector<PictureIndexEntry>& index) {
    Bytes out;
    put_text(out, "MGFX");
    put16(out, static_cast<uint32_t>(pictures));
    index.clear();
    static const char* places[] = {"CASTLE", "FOREST", "STONES", "VILLAGE", "RIVER", "TOWER", "CRYPT", "HILLS"};
    for (int p = 0; p < pictures; ++p) {
        size_t start = out.size();
        put16(out, SCREEN_WIDTH);
        put16(out, SCREEN_HEIGHT);
        put_palette(random, out);
        put_landscape(random, out);
        char name[16];
        std::snprintf(name, sizeof name, "%.6s%02d", places[p % 8], p / 8 + 1);
        index.push_back({name, static_cast<uint32_t>(start), static_cast<uint32_t>(out.size() - start)});
    }
    return out;
}

Bytes make_picture_index(const std::vector<PictureIndexEntry>& index) {
    Bytes out;
    put_text(out, "MNDX");
    put16(out, static_cast<uint32_t>(index.size()));
    for (const PictureIndexEntry& e : index) {
        char name[9] = {};
        std::strncpy(name, e.name.c_str(), 8);
        out.insert(out.end(), name, name + 8);
        put32(out, e.offset);
        put32(out, e.size);
    }
    return out;
}

// Frames of 64x48 pixels: a figure walks across a backdrop that flickers a little, so
// each frame resembles the one before (a dictionary that reaches one frame back pays).
Bytes make_animation(Random& random, int frames) {
    constexpr int width = 64, height = 48;
    Bytes out;
    put_text(out, "MANI");
    put16(out, static_cast<uint32_t>(frames));
    put16(out, width);
    put16(out, height);
    std::vector<uint8_t> backdrop(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) backdrop[y * width + x] = static_cast<uint8_t>(0x20 + y / 3 + random.below(2));
    for (int f = 0; f < frames; ++f) {
        if (f % 24 == 0)  // a new scene now and then
            for (uint8_t& p : backdrop) p = static_cast<uint8_t>((p & 0xF0) + ((p + random.below(3)) & 0x0F));
        std::vector<uint8_t> frame = backdrop;
        for (int flicker = 0; flicker < 300; ++flicker) frame[random.below(width * height)] ^= 0x01;
        int fx = (f * 3) % (width - 12), fy = 20 + (f % 8 < 4 ? f % 4 : 4 - f % 4);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 10; ++x)
                if ((x - 5) * (x - 5) + (y < 6 ? (y - 3) * (y - 3) * 4 : 0) < 20 || (y >= 6 && x >= 3 && x <= 6))
                    frame[(fy + y) * width + fx + x] = static_cast<uint8_t>(0xA0 + (y + f) % 8);
        put16(out, static_cast<uint32_t>(f));
        put16(out, 6);  // display time in ticks
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

Bytes make_sound_bank(Random& random, size_t sample_bytes) {
    constexpr int rate = 11025;
    std::vector<Bytes> samples;
    size_t total = 0;
    while (total < sample_bytes) {
        Bytes s;
        int length = std::min<int>(random.between(rate / 4, rate * 2), static_cast<int>(sample_bytes - total));
        if (random.below(3) == 0) put_noise(random, s, length);
        else put_tone(random, s, length, rate);
        total += s.size();
        samples.push_back(std::move(s));
    }
    Bytes out;
    put_text(out, "MSND");
    put16(out, static_cast<uint32_t>(samples.size()));
    uint32_t offset = static_cast<uint32_t>(6 + samples.size() * 10);
    for (const Bytes& s : samples) {
        put32(out, offset);
        put32(out, static_cast<uint32_t>(s.size()));
        put16(out, rate);
        offset += static_cast<uint32_t>(s.size());
    }
    for (const Bytes& s : samples) out.insert(out.end(), s.begin(), s.end());
    return out;
}

Bytes make_font(Random& random, int glyph_height) {
    Bytes out;
    put_text(out, "MFON");
    out.push_back(8);
    out.push_back(static_cast<uint8_t>(glyph_height));
    put16(out, 256);
    for (int code = 0; code < 256; ++code) put_glyph(random, out, code, glyph_height);
    return out;
}

Bytes make_sound_driver(Random& random, SoundDevice device) {
    Bytes out;
    static const char* names[] = {"PC SPEAKER DRIVER", "ADLIB FM DRIVER", "ROLAND MT-32 DRIVER"};
    put_text(out, names[static_cast<int>(device)]);
    out.push_back(0x1A);
    switch (device) {
        case SoundDevice::beeper:
            put_code(random, out, 6800);
            for (int note = 0; note < 96; ++note)  // timer divisors of the notes
                put16(out, static_cast<uint32_t>(1193182.0 / (32.7 * std::pow(2.0, note / 12.0))));
            break;
        case SoundDevice::adlib:
            put_code(random, out, 9500);
            for (int instrument = 0; instrument < 128; ++instrument) {
                char name[13] = {};
                std::snprintf(name, sizeof name, "%s %d", words[instrument % 50], instrument / 50 + 1);
                out.insert(out.end(), name, name + 12);
                for (int reg = 0; reg < 11; ++reg) out.push_back(static_cast<uint8_t>(random.below(reg < 4 ? 64 : 256)));
                out.insert(out.end(), 5, 0);
            }
            break;
        case SoundDevice::roland:
            put_code(random, out, 8200);
            for (int patch = 0; patch < 128; ++patch) {
                // a system exclusive message setting one timbre
                const uint8_t opening[] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x08, static_cast<uint8_t>(patch / 8),
                                           static_cast<uint8_t>((patch % 8) * 16)};
                out.insert(out.end(), opening, opening + sizeof opening);
                int sum = 0;
                for (int i = 0; i < 28; ++i) {
                    uint8_t v = static_cast<uint8_t>(random.below(i < 10 ? 0x60 : 0x80));
                    sum += v;
                    out.push_back(v);
                }
                out.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
                out.push_back(0xF7);
            }
            break;
    }
    return out;
}

// A song in patterns of four bars; the arrangement plays the patterns in turn, often
// again, sometimes transposed: music repeats itself at every scale.
Bytes make_music_sequence(Random& random, int patterns) {
    constexpr int channels = 4;
    std::vector<Bytes> library;
    for (int p = 0; p < patterns; ++p) {
        Bytes pattern;
        for (int channel = 0; channel < channels; ++channel) {
            int root = random.between(36, 72);
            for (int note = random.between(8, 32); note > 0; --note) {
                int pitch = root + static_cast<int>(random.below(12));
                put_delta(pattern, static_cast<uint32_t>(random.below(3) * 48));
                pattern.push_back(static_cast<uint8_t>(0x90 | channel));
                pattern.push_back(static_cast<uint8_t>(pitch));
                pattern.push_back(static_cast<uint8_t>(64 + random.below(4) * 16));
                put_delta(pattern, static_cast<uint32_t>(24 + random.below(4) * 24));
                pattern.push_back(static_cast<uint8_t>(0x80 | channel));
                pattern.push_back(static_cast<uint8_t>(pitch));
                pattern.push_back(0);
            }
        }
        library.push_back(std::move(pattern));
    }
    Bytes out;
    put_text(out, "DFF1");
    put16(out, 96);  // ticks per beat
    put16(out, static_cast<uint32_t>(120 + random.below(60)));
    put16(out, channels);
    for (int channel = 0; channel < channels; ++channel) {  // instrument of each channel
        out.push_back(0xC0 | static_cast<uint8_t>(channel));
        out.push_back(static_cast<uint8_t>(random.below(128)));
    }
    for (int play = 0; play < patterns * 4; ++play) {
        Bytes pattern = library[random.below(static_cast<uint32_t>(library.size()))];
        int transpose = random.below(4) == 0 ? random.between(-5, 7) : 0;
        // Status bytes are the only bytes from 80h up; the pitch follows each.
        for (size_t i = 0; transpose != 0 && i + 1 < pattern.size(); ++i)
            if (pattern[i] >= 0x80) pattern[i + 1] = static_cast<uint8_t>(pattern[i + 1] + transpose);
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    put_delta(out, 0);
    out.push_back(0xFF);  // end of song
    out.push_back(0x2F);
    out.push_back(0x00);
    return out;
}

// 16x16 tiles of stone in 256 colours: a base colour per tile, grainy shading, cracks.
Bytes make_tile_set(Random& random, int tiles) {
    Bytes out;
    put_text(out, "MTIL");
    put16(out, static_cast<uint32_t>(tiles));
    put16(out, 16);
    put16(out, 16);
    for (int t = 0; t < tiles; ++t) {
        std::array<uint8_t, 256> tile;
        int ramp = static_cast<int>(random.below(16)) * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                tile[y * 16 + x] = static_cast<uint8_t>(ramp + std::clamp(6 + (15 - y) / 4 + static_cast<int>(random.below(5)) - 2, 0, 15));
        for (int cracks = static_cast<int>(random.below(3)); cracks > 0; --cracks) {
            int x = random.between(0, 15);
            for (int y = 0; y < 16; ++y) {
                tile[y * 16 + x] = static_cast<uint8_t>(ramp + 1);
                x = std::clamp(x + random.between(-1, 1), 0, 15);
            }
        }
        out.insert(out.end(), tile.begin(), tile.end());
    }
    return out;
}

}  // namespace dist
