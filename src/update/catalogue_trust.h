// The catalogue the program takes from outside: only one its publisher signed
// with the release key, and never one older than the catalogue it has. A
// catalogue says what is installed and what starts at every login, so where it
// came from must not matter, only who signed it.
#pragma once

#include <cstddef>

// What a catalogue offered from outside was found to be.
enum class CatalogueVerdict {
    Accepted,
    NoSignature,    // nothing was offered beside it
    BadSignature,   // not signed by the release key, or not exactly as signed
    NotACatalogue,  // signed, yet no catalogue (or larger than any)
    NoSerial,       // a signed catalogue always counts its editions
    Replay,         // an edition older than the installed one, offered again
};

// Checks the file at `path` with the release `signature` (exactly 64 bytes, r
// then s, over the SHA-256 of the file) against the key `publicKeyHex`: signed,
// a catalogue, with a "serial" not lower than `lowestSerial`. Its serial goes
// into `serial` when it is Accepted.
CatalogueVerdict checkCatalogue(const char* path, const unsigned char* signature, size_t signatureSize,
                                const char* publicKeyHex, long lowestSerial, long& serial);

// The verdict as the log says it ("it is not signed by the publisher").
const char* catalogueVerdictText(CatalogueVerdict verdict);

// Takes the catalogue at `path` beside the started program as the installed
// one when its signature `path`.sig beside it passes checkCatalogue. Otherwise
// leaves the installation as it was and says in the log why it is not used.
// 1 when it was taken.
int takeCatalogueBeside(const char* path);

// Fetches the home server's signed catalogue in place of the installed one
// (there may be none yet). Nothing replaces the installed catalogue but a whole
// file that passed checkCatalogue, in one rename; a failure says why in the log
// and leaves no file behind. 1 when it was taken.
int fetchHomeCatalogue();

// Once per run: asks the home server whether its catalogue changed since the
// installed one came from it, and takes a changed one as fetchHomeCatalogue
// does. Costs one request when nothing changed; does nothing when this run
// already fetched it.
void refreshCatalogue();

// 1 when the installed catalogue came signed ("CatalogueSerial" is recorded
// only for one that passed checkCatalogue); 0 for one from before signing.
int installedCatalogueIsSigned();
