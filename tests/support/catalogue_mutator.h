// Hostile catalogues from a good one: a seeded mutator whose every seed gives
// the same text on every machine, so a failing seed can be run again alone.
#pragma once

#include <string>
#include <vector>

// A mutation of `base` for `seed`: one to three of long lines, NUL bytes,
// CR-only line ends, 8-bit bytes, key soup, thousands of entries, hostile
// values, cuts, flipped bytes, escapes and end-of-file marks. No word of
// `forbidden` occurs in the result (each is broken by a digit), so a test can
// keep settings such as the download host in its own hands. `applied` gets the
// mutations' names when not null. A `family` from 0 applies that one mutation
// only, once.
std::string mutateCatalogue(const std::string& base, unsigned seed, const std::vector<std::string>& forbidden,
                            std::string* applied = nullptr, int family = -1);

// The number of mutation families, for mutateCatalogue's `family`.
size_t catalogueMutationFamilies();
