// The key script reader shared by KEYFEED.COM and the host replays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/keyfeed/key_script.h"

namespace {

// A script as one line per command: "KEY 1C0D", "DUMP", "DUMPDIR C:\OUT", "MOVE A B".
std::vector<std::string> commands_of(const key_script::Script& script) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < script.command_count; ++i) {
        const key_script::Command& c = script.commands[i];
        char key[8];
        std::snprintf(key, sizeof key, "%04X", c.key);
        switch (c.operation) {
        case key_script::KEY: out.push_back(std::string("KEY ") + key); break;
        case key_script::DUMP: out.push_back("DUMP"); break;
        case key_script::SHOT: out.push_back("SHOT"); break;
        case key_script::FONT: out.push_back("FONT"); break;
        case key_script::DUMP_FOLDER: out.push_back(std::string("DUMPDIR ") + key_script::text_of(script, c.first_text)); break;
        case key_script::MOVE:
            out.push_back(std::string("MOVE ") + key_script::text_of(script, c.first_text) + " " +
                          key_script::text_of(script, c.second_text));
            break;
        }
    }
    return out;
}

struct ScriptCase {
    const char* name;
    std::string text;
    uint16_t bad_line;
    std::vector<std::string> commands;
};
void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

const ScriptCase CASES[] = {
    {"named_keys_in_any_case_with_counts", "up\r\nDown 2\nEnter\nesc\nBackSpace\nTAB\nspace\nleft\nRIGHT 1\n", 0,
     {"KEY 4800", "KEY 5000", "KEY 5000", "KEY 1C0D", "KEY 011B", "KEY 0E08", "KEY 0F09", "KEY 3920", "KEY 4B00",
      "KEY 4D00"}},
    {"key_words_in_hex", "KEY 4b00\nkey E00D 2", 0, {"KEY 4B00", "KEY E00D", "KEY E00D"}},
    {"type_keeps_case_and_blanks", "TYPE aB c\\", 0, {"KEY 0061", "KEY 0042", "KEY 0020", "KEY 0063", "KEY 005C"}},
    {"comments_and_blank_lines", "; note\r\n\r\n   \n# more\nDUMP\n", 0, {"DUMP"}},
    {"file_commands", "DUMPDIR C:\\OUT\nMOVE A:\\DISK2\\MVAR0001.ZIP A:\\MVAR0001.ZIP\nDUMP", 0,
     {"DUMPDIR C:\\OUT", "MOVE A:\\DISK2\\MVAR0001.ZIP A:\\MVAR0001.ZIP", "DUMP"}},
    {"screenshot_commands", "font\nDUMP\nShot\nENTER", 0, {"FONT", "DUMP", "SHOT", "KEY 1C0D"}},
    {"words_after_shot", "SHOT 1", 1, {}},
    {"unknown_word", "UP\nJUMP\n", 2, {}},
    {"bad_hex", "KEY 12G4", 1, {}},
    {"key_word_too_large", "KEY 10000", 1, {}},
    {"zero_count", "UP 0", 1, {}},
    {"count_too_large", "DOWN 1000", 1, {}},
    {"words_after_dump", "DUMP now", 1, {}},
    {"move_needs_two_names", "ENTER\nENTER\nMOVE A:\\X", 3, {}},
    {"type_needs_text", "TYPE", 1, {}},
    {"too_many_keys", "DOWN 999\nUP 25\nENTER\n", 3, {}},
};

class KeyScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyScript, ReadsCommandsOrNamesTheFirstBadLine) {
    const ScriptCase& c = GetParam();
    auto script = std::make_unique<key_script::Script>();
    EXPECT_EQ(key_script::parse(c.text.data(), static_cast<uint16_t>(c.text.size()), *script), c.bad_line);
    if (c.bad_line == 0) {
        EXPECT_EQ(commands_of(*script), c.commands);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyScript, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
