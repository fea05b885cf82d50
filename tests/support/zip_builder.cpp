/*
 * Builds ZIP records and imploded-stream bits in memory, writing the fields as the test gives them
 * without checking that they agree. A Member filled by coded() or by hand goes through the local
 * and central record writers, and archive() joins their output and adds an end record. For
 * imploded data, sf_code() turns code lengths into a description and codes, and put_symbol() sends
 * those codes through a BitWriter.
 */
#include "tests/support/zip_builder.h"

#include "tests/support/crc_oracle.h"

#include <algorithm>
#include <numeric>


namespace zip_builder {

BitWriter& BitWriter::put_bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        // A new zero byte is added only when the last one is full, so successive calls share a
        // byte and the unused high bits stay zero.
        if (bits_ % 8 == 0) out_.push_back('\0');
        if ((value >> i) & 1) out_.back() = static_cast<char>(out_.back() | (1 << (bits_ % 8)));
        ++bits_;
    }
    return *this;
}

// The bits go one at a time because put_bits starts at the low end: code 110 in an empty writer
// gives 0x03, where put_bits(6, 3) gives 0x06.
BitWriter& BitWriter::put_code(uint32_t code, int count) {
    for (int i = count - 1; i >= 0; --i) put_bits((code >> i) & 1, 1);
    return *this;
}

Bytes BitWriter::bytes() const { return out_; }

uint32_t crc32_of(const Bytes& data) { return crc32_oracle(data); }

Member stored(const std::string& name, const Bytes& content) { return coded(name, 0, content, content); }

Member coded(const std::string& name, uint16_t method, const Bytes& data, const Bytes& content, uint16_t flags) {
    Member m;
    m.name = name;
    m.method = method;
    m.data = data;
    // Size and CRC describe the output, not `data`, so a test can pair them with bytes that decode
    // to something else.
    m.uncompressed_size = static_cast<uint32_t>(content.size());
    m.crc = crc32_of(content);
    m.flags = flags;
    return m;
}

namespace {
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
}  // namespace

Bytes local_record(const Member& m) {
    Bytes b = "PK\3\4";
    put16(b, 10);  // version needed
    put16(b, m.flags);
    put16(b, m.method);
    put16(b, m.time);
    put16(b, m.date);
    put32(b, m.crc);
    put32(b, m.compressed_size_override >= 0 ? static_cast<uint32_t>(m.compressed_size_override)
                                             : static_cast<uint32_t>(m.data.size()));
    put32(b, m.uncompressed_size);
    put16(b, static_cast<uint32_t>(m.name.size()));
    put16(b, static_cast<uint32_t>(m.extra.size()));
    return b + m.name + m.extra + m.data;
}

Bytes central_record(const Member& m) {
    Bytes b = "PK\1\2";
    put16(b, 20);
    put16(b, 10);
    put16(b, m.flags);
    put16(b, m.method);
    put16(b, m.time);
    put16(b, m.date);
    put32(b, m.crc);
    // The size override is not applied here: it changes the local header alone.
    put32(b, static_cast<uint32_t>(m.data.size()));
    put32(b, m.uncompressed_size);
    put16(b, static_cast<uint32_t>(m.name.size()));
    put16(b, static_cast<uint32_t>(m.extra.size()));
    put16(b, 1);  // comment length
    put16(b, 0);
    put16(b, 0);
    put32(b, 0);
    put32(b, 0);  // offset of the local header (never used)
    return b + m.name + m.extra + "c";
}

Bytes end_record(uint16_t entries, const Bytes& comment) {
    Bytes b = "PK\5\6";
    put16(b, 0);
    put16(b, 0);
    put16(b, entries);
    put16(b, entries);
    put32(b, 0);
    put32(b, 0);
    put16(b, static_cast<uint32_t>(comment.size()));
    return b + comment;
}

Bytes archive(const std::vector<Member>& members) {
    Bytes b;
    for (const Member& m : members) b += local_record(m);
    for (const Member& m : members) b += central_record(m);
    return b + end_record(static_cast<uint16_t>(members.size()));
}

SfCode sf_code(const std::vector<uint8_t>& lengths) {
    SfCode c;
    c.lengths = lengths;
    c.codes.assign(lengths.size(), 0);
    // Description: runs of equal lengths, at most 16 a byte.
    Bytes runs;
    for (size_t i = 0; i < lengths.size();) {
        size_t j = i;
        while (j < lengths.size() && j - i < 16 && lengths[j] == lengths[i]) ++j;
        // The high half is the run less one and the low half the length less one, so lengths must
        // be 1 to 16: five symbols of length 3 give 0x42.
        runs.push_back(static_cast<char>(((j - i - 1) << 4) | (lengths[i] - 1)));
        i = j;
    }
    c.description = Bytes(1, static_cast<char>(runs.size() - 1)) + runs;
    // Codes: sorted by (length, symbol), handed out from the long end upwards.
    std::vector<int> order(lengths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    uint32_t code = 0, increment = 0;
    int last = 0;
    for (int k = static_cast<int>(order.size()) - 1; k >= 0; --k) {
        int s = order[k];
        // The step added is still that of the code before, since the increment changes only
        // afterwards. Lengths {1, 2, 2} give symbol 2 the code 00, symbol 1 the code 01 and symbol
        // 0 the code 1.
        code = (code + increment) & 0xFFFF;
        if (lengths[s] != last) {
            last = lengths[s];
            increment = 1u << (16 - last);
        }
        c.codes[s] = static_cast<uint16_t>(code >> (16 - lengths[s]));
    }
    return c;
}

void put_symbol(BitWriter& w, const SfCode& code, int symbol) { w.put_code(code.codes[symbol], code.lengths[symbol]); }

}  // namespace zip_builder
