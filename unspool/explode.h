// Method 6 (imploding): a sliding dictionary of 4 KB or 8 KB, with literals (Shannon-Fano
// coded or plain), match lengths and the high part of match distances coded through
// Shannon-Fano tables whose descriptions open the member's data.
#pragma once

#include "unspool/shannon_fano.h"

namespace unspool {

extern ShannonFanoTable literal_table;
extern ShannonFanoTable length_table;
extern ShannonFanoTable distance_table;

// Decodes the current member until its uncompressed size is reached or its input is
// used up.
void explode();

// Empties the three tables. Called once at start: an entry that a short, damaged
// description does not reach then has bit length 0 and never matches.
void clear_sf_tables();

}  // namespace unspool
