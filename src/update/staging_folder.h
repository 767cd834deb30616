// The staging folder's layout: where a swap keeps the new version, the files
// it replaced, its journal and its list, and how its failures are reported.
#pragma once

#include <string>

// One swap's folder below the staging folder (or the staging folder itself)
// and the places of its parts.
struct Staging {
    std::string freshText;  // "new" in the ANSI code page, ending with a backslash, for the extraction
    std::wstring install;   // long forms, without a final backslash
    std::wstring root;
    std::wstring fresh;
    std::wstring kept;
    std::wstring journal;
    std::wstring list;
    // A swap set aside by an earlier run and tried again: it was reported
    // then, so now it asks nothing and shows no box.
    int quiet = 0;
};

// Reports a failure of the swap at `path`, unless the swap is tried quietly.
void complain(const Staging& staging, const char* format, const std::wstring& path);

// The staging folder below `installDirectory` (ending with a backslash) and
// the places of its parts. 1 when its path could be made.
int makeStaging(const char* installDirectory, Staging& staging);

// The staging of a swap set aside earlier: "stuck-..." below the staging
// folder, tried again quietly.
Staging setAsideStaging(const Staging& staging, const std::wstring& name);
