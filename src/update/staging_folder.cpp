// The staging folder's layout and the one way its failures are reported.
#include "update/staging_folder.h"

#include <windows.h>

#include "program/install_files.h"
#include "util/report.h"
#include "util/text.h"
#include "util/wide_files.h"

// Works out the paths of a swap's parts and reports its failures: makeStaging lays them out below
// the installation directory, setAsideStaging repeats that layout one folder deeper, and the quiet
// flag it sets silences the reports here.
void complain(const Staging& staging, const char* format, const std::wstring& path)
{
    if (!staging.quiet)
        reportError(format, shownPath(path).c_str(), 0, 0);
}

int makeStaging(const char* installDirectory, Staging& staging)
{
    char root[MAX_PATH];
    char fresh[MAX_PATH];
    if (!installFilePath(root, installDirectory, InstallFile::staging) ||
        !copyText(fresh, root) || !appendText(fresh, "\\new\\"))
        return 0;
    staging.freshText = fresh;
    staging.root = longPath(root);
    // Cutting the last component off the long path leaves the installation directory without its
    // final backslash.
    staging.install = staging.root.substr(0, staging.root.find_last_of(L'\\'));
    staging.fresh = staging.root + L"\\new";
    staging.kept = staging.root + L"\\old";
    staging.journal = staging.root + L"\\target";
    staging.list = staging.root + L"\\list";
    return !staging.root.empty();
}

// Only the wide paths are filled; freshText stays empty. The installation directory remains the
// original one, not the outer staging folder.
Staging setAsideStaging(const Staging& staging, const std::wstring& name)
{
    Staging aside;
    aside.install = staging.install;
    aside.root = staging.root + L"\\" + name;
    aside.fresh = aside.root + L"\\new";
    aside.kept = aside.root + L"\\old";
    aside.journal = aside.root + L"\\target";
    aside.list = aside.root + L"\\list";
    aside.quiet = 1;
    return aside;
}
