// Archives built byte by byte, for the tests that are about the bytes: a bit writer (least
// significant bit first, as the decoders read), ZIP records with every field at the
// test's choice, and a Shannon-Fano encoder for imploded streams. A test that only needs
// a valid archive uses the packer's writer (tools/packer/zip_archive.h) instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zip_builder {

using Bytes = std::string;  // binary-safe, and what the fake platform stores files as

class BitWriter {
public:
    // Appends the low `count` bits of `value`, least significant first.
    BitWriter& put_bits(uint32_t value, int count);
    // Appends the top `count` bits of `value`'s count-bit form, most significant first:
    // how a Shannon-Fano code goes into the stream.
    BitWriter& put_code(uint32_t code, int count);
    Bytes bytes() const;  // the last byte padded with zero bits
    size_t bit_count() const { return bits_; }

private:
    Bytes out_;
    size_t bits_ = 0;
};

uint32_t crc32_of(const Bytes& data);  // the oracle's (crc_oracle.h)

struct Member {
    std::string name;
    uint16_t method = 0;
    Bytes data;                       // the member's compressed bytes
    uint32_t uncompressed_size = 0;
    uint32_t crc = 0;
    uint16_t flags = 0;
    uint16_t time = 0x6000;           // 12:00:00
    uint16_t date = 0x2C41;           // 1 Feb 2002
    Bytes extra;
    int32_t compressed_size_override = -1;  // when >= 0 the header claims this size
};
// A member whose output is `content` (CRC and size taken from it).
Member stored(const std::string& name, const Bytes& content);
Member coded(const std::string& name, uint16_t method, const Bytes& data, const Bytes& content, uint16_t flags = 0);

Bytes local_record(const Member& m);
Bytes central_record(const Member& m);
Bytes end_record(uint16_t entries, const Bytes& comment = {});
// Local records, then the central directory, then the end record.
Bytes archive(const std::vector<Member>& members);

// Imploded-stream helper: code lengths by symbol, their description bytes, and the code
// of each symbol as the decoder assigns them (the top `length` bits, sent first-bit-first).
struct SfCode {
    std::vector<uint8_t> lengths;   // by symbol
    std::vector<uint16_t> codes;    // by symbol, right-aligned, `lengths[s]` bits
    Bytes description;              // the coded description, as it opens the stream
};
SfCode sf_code(const std::vector<uint8_t>& lengths);
void put_symbol(BitWriter& w, const SfCode& code, int symbol);

}  // namespace zip_builder
