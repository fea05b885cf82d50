#include "harness/keyfeed/key_script.h"

#include "tests/support/bios_keys.h"

namespace key_script {
namespace {

struct NamedKey {
    const char* name;
    uint16_t key;
};

// The keys a script names, as the BIOS gives them.
constexpr NamedKey NAMED_KEYS[] = {
    {"UP", bios_keys::UP},       {"DOWN", bios_keys::DOWN}, {"LEFT", bios_keys::LEFT},
    {"RIGHT", bios_keys::RIGHT}, {"ENTER", bios_keys::ENTER}, {"ESC", bios_keys::ESC},
    {"BACKSPACE", bios_keys::BACKSPACE}, {"TAB", bios_keys::TAB}, {"SPACE", bios_keys::SPACE},
};

constexpr uint16_t MAX_REPEAT = 999;

// One line of the script, consumed word by word.
struct LineReader {
    const char* at;
    const char* end;

    static bool is_blank(char c) { return c == ' ' || c == '\t'; }
    void skip_blanks() {
        while (at < end && is_blank(*at)) ++at;
    }
    bool at_end() {
        skip_blanks();
        return at == end;
    }
    // The next word: [*word, *word + *word_length).
    bool word(const char** word, uint16_t* word_length) {
        skip_blanks();
        *word = at;
        while (at < end && !is_blank(*at)) ++at;
        *word_length = static_cast<uint16_t>(at - *word);
        return *word_length != 0;
    }
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_word(const char* word, uint16_t length, const char* name) {
    for (uint16_t i = 0; i < length; ++i)
        if (name[i] == '\0' || upper(word[i]) != name[i]) return false;
    return name[length] == '\0';
}

bool read_number(const char* word, uint16_t length, uint16_t base, uint32_t limit, uint16_t* value) {
    uint32_t n = 0;
    for (uint16_t i = 0; i < length; ++i) {
        const char c = upper(word[i]);
        uint16_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint16_t>(c - '0');
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<uint16_t>(c - 'A' + 10);
        else
            return false;
        n = n * base + digit;
        if (n > limit) return false;
    }
    *value = static_cast<uint16_t>(n);
    return length != 0;
}

class Builder {
public:
    explicit Builder(Script& script) : script_(script) {
        script_.command_count = 0;
        script_.texts_used = 0;
    }

    bool add(uint8_t operation, uint16_t key = 0, uint16_t first_text = 0, uint16_t second_text = 0) {
        if (script_.command_count == MAX_COMMANDS) return false;
        script_.commands[script_.command_count++] = Command{operation, key, first_text, second_text};
        return true;
    }

    bool add_keys(uint16_t key, uint16_t count) {
        for (uint16_t i = 0; i < count; ++i)
            if (!add(KEY, key)) return false;
        return true;
    }

    // Stores a word as a NUL-terminated text; its offset in *offset.
    bool store(const char* word, uint16_t length, uint16_t* offset) {
        if (length == 0 || script_.texts_used + length + 1 > TEXT_BYTES) return false;
        *offset = script_.texts_used;
        for (uint16_t i = 0; i < length; ++i) script_.texts[script_.texts_used++] = word[i];
        script_.texts[script_.texts_used++] = '\0';
        return true;
    }

private:
    Script& script_;
};

// An optional repeat count behind a key: none means once.
bool read_repeat(LineReader& line, uint16_t* count) {
    *count = 1;
    if (line.at_end()) return true;
    const char* word;
    uint16_t length;
    line.word(&word, &length);
    return read_number(word, length, 10, MAX_REPEAT, count) && *count != 0 && line.at_end();
}

bool parse_line(LineReader line, Builder& builder) {
    const char* word;
    uint16_t length;
    if (!line.word(&word, &length) || word[0] == ';' || word[0] == '#') return true;  // blank or comment

    for (const NamedKey& named : NAMED_KEYS) {
        if (!same_word(word, length, named.name)) continue;
        uint16_t count;
        return read_repeat(line, &count) && builder.add_keys(named.key, count);
    }
    if (same_word(word, length, "KEY")) {
        uint16_t key, count;
        return line.word(&word, &length) && read_number(word, length, 16, 0xFFFF, &key) &&
               read_repeat(line, &count) && builder.add_keys(key, count);
    }
    if (same_word(word, length, "TYPE")) {
        // Everything after the one blank behind TYPE, blanks included, character by character.
        if (line.at < line.end) ++line.at;
        if (line.at == line.end) return false;
        for (; line.at < line.end; ++line.at)
            if (!builder.add(KEY, static_cast<uint8_t>(*line.at))) return false;
        return true;
    }
    if (same_word(word, length, "DUMP")) return line.at_end() && builder.add(DUMP);
    if (same_word(word, length, "SHOT")) return line.at_end() && builder.add(SHOT);
    if (same_word(word, length, "FONT")) return line.at_end() && builder.add(FONT);
    if (same_word(word, length, "DUMPDIR")) {
        uint16_t folder;
        return line.word(&word, &length) && builder.store(word, length, &folder) && line.at_end() &&
               builder.add(DUMP_FOLDER, 0, folder);
    }
    if (same_word(word, length, "MOVE")) {
        uint16_t from, to;
        if (!line.word(&word, &length) || !builder.store(word, length, &from)) return false;
        return line.word(&word, &length) && builder.store(word, length, &to) && line.at_end() &&
               builder.add(MOVE, 0, from, to);
    }
    return false;
}

}  // namespace

uint16_t parse(const char* text, uint16_t length, Script& script) {
    Builder builder(script);
    const char* const end = text + length;
    uint16_t line_number = 0;
    for (const char* line_start = text; line_start < end;) {
        ++line_number;
        const char* line_end = line_start;
        while (line_end < end && *line_end != '\n') ++line_end;
        const char* next = line_end < end ? line_end + 1 : line_end;
        if (line_end > line_start && line_end[-1] == '\r') --line_end;
        if (!parse_line(LineReader{line_start, line_end}, builder)) return line_number;
        line_start = next;
    }
    return 0;
}

}  // namespace key_script
