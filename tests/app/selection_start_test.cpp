// The program selection in the real program's run: a first start shows it right
// after the installation with the catalogue's tools; Cancel ends the run with
// nothing touched, OK goes on to the end of the run.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "resource.h"
#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "support/ui_driver.h"

namespace {

const char catalogue[] =
    "name=Abacus\nsource=tools/abacus.zip\ndestination=Abacus\ntip=Adds two numbers\\nand prints the sum\n"
    "name=Quill\nsource=tools/quill.zip\ndestination=Quill\ndefault=Y\n"
    "name=Ticker\nsource=tools/ticker.zip\ndestination=Ticker\n";

std::set<std::string> filesIn(const std::string& dir)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.insert(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

TEST(ProgramSelection, FirstStartShowsTheToolsAndCancelEndsTheRunWithNothingTouched)
{
    StartedProgram program = startPellido(placeProgram(makeScratchDir("download"), catalogue));
    HWND install = waitForWindow("Install Pellido", program.id, 20000);
    ASSERT_NE(install, nullptr);
    std::string installDir = controlText(install, IDC_INSTALL_DIR);
    pressButton(install, IDOK);

    HWND dialog = selectionDialog(program);
    ASSERT_NE(dialog, nullptr);
    const char* names[] = {"Abacus", "Quill", "Ticker"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(controlText(dialog, IDC_FIRST_PROGRAM_BOX + 3 * row), names[row]);
    EXPECT_EQ(GetDlgItem(dialog, IDC_FIRST_PROGRAM_BOX + 9), nullptr);
    EXPECT_FALSE(isChecked(dialog, IDC_FIRST_PROGRAM_BOX));
    EXPECT_TRUE(isChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3));  // the catalogue's default
    EXPECT_TRUE(saveWindowShot(dialog, "screenshots/selection-dialog.png"));

    // The run ends at once, without waiting at the log, and nothing is in the
    // installation directory beyond what the installation put there.
    pressButton(dialog, IDCANCEL);
    EXPECT_EQ(waitForExit(program), 0);
    EXPECT_EQ(filesIn(installDir), (std::set<std::string>{"Pellido.log", "Pellido.txt", "Pellido_x64.exe"}));
}

TEST(ProgramSelection, OkGoesOnToTheEndOfTheRun)
{
    std::string installed = makeScratchDir("installed");
    setPellidoSetting("InstallDir", installed);
    StartedProgram program = startPellido(placeProgram(installed, catalogue));
    HWND dialog = selectionDialog(program);
    ASSERT_NE(dialog, nullptr);
    // Nothing chosen, so the run has nothing to fetch from a download host.
    setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3, false);
    pressButton(dialog, IDOK);
    HWND log = waitForWindow("Pellido", program.id);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(waitUntil([&] { return controlText(log, IDCANCEL) == "Ok"; }));
    pressButton(log, IDCANCEL);
    EXPECT_EQ(waitForExit(program), 0);
}
