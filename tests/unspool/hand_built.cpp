#include "tests/unspool/hand_built.h"

#include "tests/unspool/decoder_cases.h"
#include "tests/unspool/stream_builders.h"

namespace unspool_test {

namespace {

Bytes text_like(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    static const char* words[] = {"the ", "long ", "night ", "of ", "MORVA ", "gate ", "tower ", "\r\n", "and ", "key "};
    Bytes out;
    while (out.size() < size) out += words[random() % 10];
    out.resize(size);
    return out;
}

const int REDUCE_MAX_DISTANCE[] = {0, 512, 1024, 2048, 4096};
const int REDUCE_MAX_LENGTH[] = {0, 385, 321, 289, 273};

Member reduced_member(int factor, size_t size) {
    const std::vector<Token> tokens = sample_tokens(10 + factor, size, REDUCE_MAX_DISTANCE[factor], 4, REDUCE_MAX_LENGTH[factor]);
    return coded("R" + std::to_string(factor) + ".BIN", static_cast<uint16_t>(1 + factor), reduce_encode(tokens, factor),
                 expected_output(tokens));
}

// long_codes: codes of 1 to 16 bits in every table.
// A reduced member whose first copy reaches back before the first byte, with literal DLE
// bytes among its tokens.
Member reduced_oddities(int factor, size_t size) {
    std::vector<Token> tokens = {{'M'}, {-1, 300, 10}, {144}};
    for (const Token& t : sample_tokens(30 + factor, size, REDUCE_MAX_DISTANCE[factor], 4, REDUCE_MAX_LENGTH[factor])) {
        tokens.push_back(t);
        if (tokens.size() % 50 == 0) tokens.push_back({144});
    }
    return coded("ODD" + std::to_string(factor) + ".BIN", static_cast<uint16_t>(1 + factor), reduce_encode(tokens, factor),
                 expected_output(tokens));
}

Member imploded_member(int flags, size_t size, bool long_codes = false) {
    const bool big = flags & 2, tree = flags & 4;
    const int min_length = tree ? 3 : 2;
    const std::vector<Token> tokens = sample_tokens(20 + flags, size, big ? 8192 : 4096, min_length, min_length + 63 + 255);
    return coded((long_codes ? "L" : "I") + std::to_string(flags) + ".BIN", 6,
                 implode_encode(tokens, big, tree, long_codes), expected_output(tokens), static_cast<uint16_t>(flags));
}

Member shrunk_member(const std::string& name, const Bytes& content) {
    return coded(name, 1, shrink_encode(content), content);
}

// An imploded member (8 KB, plain literals) that produces `before` and then copies 16
// bytes with a distance whose high part matches no entry and whose low part is all ones:
// distance -1, so the copy starts at the next byte to be produced. Two literals follow.
// The distance codes leave the all-ones codes unused, of 7 bits or (`long_codes`) of 9.
ExpectedMember imploded_reading_ahead(const std::string& name, const Bytes& before, bool long_codes = false) {
    std::vector<uint8_t> distance_lengths_used = distance_lengths();  // 7/8 of the code space
    if (long_codes)
        for (int s = 0; s < 64; ++s) distance_lengths_used[s] = s < 16 ? 5 : 9;  // 19/32 of it
    const SfCode lengths = sf_code(length_lengths());
    const SfCode distances = sf_code(distance_lengths_used);
    BitWriter w;
    for (char c : lengths.description + distances.description) w.put_bits(static_cast<uint8_t>(c), 8);
    for (char c : before) w.put_bits(1, 1).put_bits(static_cast<uint8_t>(c), 8);
    w.put_bits(0, 1).put_bits(0x7F, 7);
    w.put_code(long_codes ? 0x1FF : 0x7F, long_codes ? 9 : 7);  // all ones: no distance has that code
    put_symbol(w, lengths, 16 - 2);
    for (char c : Bytes("ef")) w.put_bits(1, 1).put_bits(static_cast<uint8_t>(c), 8);
    const Bytes output = before + Bytes(16, '\0') + "ef";
    return {coded(name, 6, w.bytes(), output, 2), output};
}

}  // namespace

std::vector<ExpectedMember> read_ahead_members() {
    std::vector<ExpectedMember> m;
    const Bytes sixteen = "ABCDEFGHIJKLMNOP";
    // 16 literals, then 257 ("AB"), declared 18 bytes: the string is copied from where it
    // was produced; the codes after it lie past the size and keep it well inside the chunk.
    Codes shrunk;
    for (char c : sixteen) shrunk.code(static_cast<uint8_t>(c));
    shrunk.code(257);
    for (int i = 0; i < 8; ++i) shrunk.code('z');
    m.push_back({coded("SHRUNK.BIN", 1, shrunk.w.bytes(), sixteen + "AB"), sixteen + "AB"});
    m.push_back(imploded_reading_ahead("AFTERSHR.BIN", sixteen + "AB"));
    // 16 plain bytes, then a copy of 4 from 16 back, declared 20 bytes; padding after it.
    Reduced reduced;
    reduced.write_sets().text(sixteen);
    reduced.coded(144).coded(0x01).coded(15);
    reduced.text("zzzzzzzzzzzz");
    m.push_back({coded("REDUCED.BIN", 2, reduced.w.bytes(), sixteen + "ABCD"), sixteen + "ABCD"});
    m.push_back(imploded_reading_ahead("AFTERRED.BIN", sixteen + "ABCD"));
    // A member's own output a whole window before: the read is still ahead of it.
    Bytes long_before;
    for (int i = 0; i < 8200; ++i) long_before.push_back(static_cast<char>('a' + i % 23));
    m.push_back(imploded_reading_ahead("WRAPPED.BIN", long_before));
    // The same with a distance code longer than a first look settles.
    m.push_back(imploded_reading_ahead("LONGCODE.BIN", long_before, true));
    return m;
}

std::map<std::string, Bytes> hand_built_archives() {
    std::map<std::string, Bytes> a;
    Bytes big(20000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 9));
    a["STORED.ZIP"] = archive({stored("EMPTY.TXT", ""), stored("HELLO.TXT", "hello, world\r\n"),
                               stored("BIG.BIN", big), coded("ODD.BIN", 8, "not ours", "x"), stored("LAST.TXT", "last")});

    Codes worked;
    for (uint32_t c : {65, 66, 67, 256, 2, 68, 257}) worked.code(c);
    // Long runs give codes not yet in the dictionary and long strings; a small dictionary
    // gives a partial clear every few hundred codes; a declared size below what the
    // codes produce cuts a string short.
    Bytes runs;
    for (int i = 0; i < 40; ++i) runs += Bytes(static_cast<size_t>(1 + i * i * 7 % 2500), static_cast<char>('A' + i % 5)) + "xy";
    const Bytes text = text_like(60000, 1);
    a["SHRINK.ZIP"] = archive({coded("WORKED.TXT", 1, worked.w.bytes(), "ABCDCD"),
                               shrunk_member("TEXT.TXT", text),
                               shrunk_member("BINARY.BIN", big),
                               shrunk_member("RUNS.BIN", runs),
                               coded("CLEARS.TXT", 1, shrink_encode(text, 700), text),
                               coded("CUT.TXT", 1, shrink_encode(text), text.substr(0, 33333))});

    a["REDUCE.ZIP"] = archive({reduced_member(1, 20000), reduced_member(2, 20000), reduced_member(3, 20000),
                               reduced_member(4, 20000), reduced_oddities(1, 12000), reduced_oddities(4, 12000)});
    a["IMPLODE.ZIP"] = archive({imploded_member(0, 20000), imploded_member(2, 20000), imploded_member(4, 20000),
                                imploded_member(6, 20000), imploded_member(0, 20000, true),
                                imploded_member(6, 20000, true)});

    Member wrong_crc = stored("WRONG.TXT", "as it should be");
    wrong_crc.data = "as it came out!";
    Codes freed;  // an entry defined from a freed one, then used
    for (uint32_t c : {65, 66, 67, 258, 256, 2, 68, 257, 69}) freed.code(c);
    Member cut = reduced_member(2, 3000);
    cut.name = "CUT.BIN";
    cut.data.resize(cut.data.size() / 2);
    BitWriter no_match;
    const SfCode literals = sf_code(std::vector<uint8_t>(256, 9));
    for (char c : literals.description + sf_code(length_lengths()).description + sf_code(distance_lengths()).description)
        no_match.put_bits(static_cast<uint8_t>(c), 8);
    no_match.put_bits(1, 1).put_code(0x1FF, 9);
    // An imploded member (8 KB, plain literals) with a distance code that no entry
    // matches, after a match that reaches back before the first byte, among enough
    // literals that both come in the middle of a chunk.
    BitWriter no_distance;
    const SfCode lengths = sf_code(length_lengths());
    const SfCode distances = sf_code(distance_lengths());  // 7/8 of the code space
    for (char c : lengths.description + distances.description) no_distance.put_bits(static_cast<uint8_t>(c), 8);
    no_distance.put_bits(0, 1).put_bits(9, 7);
    put_symbol(no_distance, distances, 0);
    put_symbol(no_distance, lengths, 4);
    for (int i = 0; i < 30; ++i) no_distance.put_bits(1, 1).put_bits(static_cast<uint32_t>('a' + i % 26), 8);
    no_distance.put_bits(0, 1).put_bits(5, 7).put_code(0x7F, 7);  // seven 1 bits: no distance has that code
    put_symbol(no_distance, lengths, 2);
    for (int i = 0; i < 60; ++i) no_distance.put_bits(1, 1).put_bits(static_cast<uint32_t>('A' + i % 26), 8);
    // An imploded member (4 KB, literal tree) with a literal code and a length code that
    // no entry matches, each settled by the first 8 bits, in the middle of a chunk. The two
    // 1-bit literal codes wrap past the code space, so they and the 8-bit codes 0xFE and
    // 0xFF match nothing; no length has seven 1 bits.
    BitWriter no_code;
    std::vector<uint8_t> wrapping_literals(256, 8);
    wrapping_literals[0] = wrapping_literals[1] = 1;
    const SfCode short_literals = sf_code(wrapping_literals);
    for (char c : short_literals.description + lengths.description + distances.description)
        no_code.put_bits(static_cast<uint8_t>(c), 8);
    Bytes no_code_output;
    auto literal_run = [&](int count, char first, int period) {
        for (int i = 0; i < count; ++i) {
            const char c = static_cast<char>(first + i % period);
            no_code.put_bits(1, 1);
            put_symbol(no_code, short_literals, static_cast<uint8_t>(c));
            no_code_output += c;
        }
    };
    literal_run(40, 'a', 26);
    no_code.put_bits(1, 1).put_code(0xFF, 8);  // the byte 255
    no_code_output += '\xFF';
    literal_run(20, 'A', 26);
    no_code.put_bits(0, 1).put_bits(4, 6);  // 5 bytes back
    put_symbol(no_code, distances, 0);
    no_code.put_code(0x7F, 7);  // one byte short of the shortest match: 2 bytes
    for (int i = 0; i < 2; ++i) no_code_output += no_code_output[no_code_output.size() - 5];
    literal_run(60, '0', 10);
    // Imploded members stopped by their size in the middle of the data (the match that
    // crosses the size is completed), and by the end of their input.
    Member size_cut = imploded_member(6, 20000);
    size_cut.name = "SIZECUT.BIN";
    size_cut.uncompressed_size = 15001;
    Member reduced_size_cut = reduced_member(3, 20000);
    reduced_size_cut.name = "RSIZECUT.BIN";
    reduced_size_cut.uncompressed_size = 15001;
    Member input_cut = imploded_member(2, 20000);
    input_cut.name = "INCUT.BIN";
    input_cut.data.resize(input_cut.data.size() / 2);
    // Members named like the archive being read (the comparison calls it ARC.ZIP) and
    // like the extractor itself: each is refused, and the run ends there.
    a["SELF.ZIP"] = archive({stored("FIRST.TXT", "first"), stored("arc.zip", "would cut the archive short"),
                             stored("AFTER.TXT", "never")});
    a["PROGRAM.ZIP"] = archive({stored("FIRST.TXT", "first"), stored("Unspool.Exe", "would replace the program"),
                                stored("AFTER.TXT", "never")});
    // Archives cut short inside the second member's local header (its fixed part, its name,
    // its extra field) and inside its data: the first member stays, an error line follows.
    const Bytes first = local_record(stored("FIRST.TXT", "first"));
    Member second = imploded_member(6, 20000);
    second.extra = "an extra field";
    const Bytes second_record = local_record(second);
    const size_t second_data = 30 + second.name.size() + second.extra.size();
    a["CUTFIXED.ZIP"] = first + second_record.substr(0, 17);
    a["CUTNAME.ZIP"] = first + second_record.substr(0, 32);
    a["CUTEXTRA.ZIP"] = first + second_record.substr(0, second_data - 4);
    a["CUTDATA.ZIP"] = first + second_record.substr(0, second_data + second.data.size() / 2);

    // Shrunk codes garbled halfway: undefined codes, links into freed entries, widening
    // past 13 bits, whatever the bytes make of them.
    Bytes garbled = shrink_encode(text, 1500);
    for (size_t i = garbled.size() / 2; i < garbled.size(); i += 37) garbled[i] = static_cast<char>(garbled[i] * 13 + 5);
    // An entry defined from itself (the clear frees 257 while it is the previous code),
    // then used: its links loop. The codes after it keep it well inside the chunk.
    Codes loop;
    for (uint32_t c : {65, 66, 257, 256, 2, 67, 257}) loop.code(c);
    for (int i = 0; i < 20; ++i) loop.code(70);
    a["DAMAGED.ZIP"] = archive({wrong_crc, coded("FREED.TXT", 1, freed.w.bytes(), "ABCBCD"), cut,
                                coded("GARBLED.TXT", 1, garbled, text), coded("LOOP.TXT", 1, loop.w.bytes(), "ABABC"),
                                coded("NOMATCH.BIN", 6, no_match.bytes(), "?", 4),
                                coded("NODIST.BIN", 6, no_distance.bytes(), Bytes(100, '?'), 2),
                                coded("NOCODE.BIN", 6, no_code.bytes(), no_code_output, 4), size_cut,
                                input_cut, reduced_size_cut});
    std::vector<Member> ahead;
    for (const ExpectedMember& e : read_ahead_members()) ahead.push_back(e.member);
    a["AHEAD.ZIP"] = archive(ahead);
    // The decoders' tables of cases, one member a case.
    std::vector<Member> cases;
    for (const DecoderCase& c : unshrink_cases()) cases.push_back(case_member("S" + std::to_string(cases.size()) + ".BIN", c));
    for (const DecoderCase& c : unreduce_cases()) cases.push_back(case_member("R" + std::to_string(cases.size()) + ".BIN", c));
    for (const DecoderCase& c : explode_cases()) cases.push_back(case_member("E" + std::to_string(cases.size()) + ".BIN", c));
    a["CASES.ZIP"] = archive(cases);
    return a;
}

std::map<std::string, Bytes> fuzz_seeds() {
    // Member form: method of the first and second member, flags, size, data.
    auto member = [](int method, int second_method, int flags, size_t size, const Bytes& data) {
        Bytes b;
        b.push_back(static_cast<char>(method + 7 * second_method));
        b.push_back(static_cast<char>(flags));
        b.push_back(static_cast<char>(size & 0xFF));
        b.push_back(static_cast<char>((size >> 8) & 0xFF));
        return b + data;
    };
    std::map<std::string, Bytes> s;
    s["stored"] = member(0, 1, 0, 11, "stored data");
    s["shrunk"] = member(1, 2, 0, 0, shrink_encode(text_like(700, 2)));
    for (int factor = 1; factor <= 4; ++factor) {
        const std::vector<Token> tokens = sample_tokens(factor, 600, REDUCE_MAX_DISTANCE[factor], 4, 40);
        s["reduced" + std::to_string(factor)] =
            member(1 + factor, 1 + factor % 4 + 1, 0, 600, reduce_encode(tokens, factor));
    }
    for (int flags : {0, 2, 4, 6}) {
        const int min_length = flags & 4 ? 3 : 2;
        const std::vector<Token> tokens = sample_tokens(30 + flags, 600, flags & 2 ? 8192 : 4096, min_length, 80);
        s["imploded" + std::to_string(flags)] =
            member(6, flags == 6 ? 5 : 6, flags, 600, implode_encode(tokens, flags & 2, flags & 4));
    }
    const Bytes whole = "\x80" + hand_built_archives()["DAMAGED.ZIP"];
    s["archive-damaged"] = whole;
    s["archive-cut"] = whole.substr(0, 140);
    return s;
}

}  // namespace unspool_test
