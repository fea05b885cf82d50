// The 18 files of the game, as a test expects to find them on C: after an installation;
// written out here again, apart from the installer's and the demo builder's own lists, so
// that a name dropped or misspelt there shows.
#pragma once

namespace game_files {

constexpr const char* NAMES[] = {
    "MORVA.BIN", "MORVA.EXE", "MORVA.GFX", "MORVA.NDX", "MVANIM.BIN", "MORVA.SND",
    "FONT1.FON", "FONT2.FON", "BEEPER.BIN", "ADLIB.BIN", "ROLAND.BIN", "SEQ1.DFF",
    "SEQ2.DFF",  "SEQ3.DFF",  "SEQ4.DFF",   "SEQ5.DFF",  "SEQ6.DFF",   "STONES.GFX",
};
constexpr int COUNT = sizeof NAMES / sizeof NAMES[0];

}  // namespace game_files
