// The real Pellido_x64.exe started as a user starts it: the log window with its
// banner, or no window at all in a silent update run. The program is installed
// already (its directory setting and catalogue are there), so every start goes
// straight to the program selection (interactive runs) and the end of the run.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "resource.h"
#include "support/pellido_e2e.h"
#include "support/scratch.h"
#include "support/ui_driver.h"

TEST(ProgramStart, ShowsTheLogUnlessSilentlyUpdatingAndEndsWithZero)
{
    struct Case {
        const char* arguments;
        bool window;
        bool selection;  // the program selection comes first
    } cases[] = {
        {"", true, true},
        {"-silent", true, true},  // silent only together with -update
        {"-update", true, false},
        {"-update -silent", false, false},
        {"-UPDATE -SILENT", false, false},
    };
    std::string installed = makeScratchDir("installed");
    setPellidoSetting("InstallDir", installed);
    writeFile(installed + "Pellido.txt", "name=Alpha\nsource=tools/alpha.zip\ndestination=Alpha\n");
    std::string downloads = makeScratchDir("download");
    CopyFileA(buildPath("Pellido_x64.exe").c_str(), (downloads + "Pellido_x64.exe").c_str(), FALSE);
    for (const Case& c : cases) {
        StartedProgram program = startProgram("\"" + downloads + "Pellido_x64.exe\" " + c.arguments);
        ASSERT_NE(program.process, nullptr);
        HWND log = nullptr;
        bool ended = waitUntil([&] {
            log = waitForWindow("Pellido", program.id, 0);
            return log || WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0;
        }, 15000);
        ASSERT_TRUE(ended) << c.arguments;
        if (c.window) {
            ASSERT_NE(log, nullptr) << c.arguments;
            bool chose = false;
            EXPECT_TRUE(waitUntil([&] {
                if (HWND selection = selectionDialog(program, 0)) {
                    chose = true;
                    pressButton(selection, IDOK);
                }
                return controlText(log, IDCANCEL) == "Ok";
            })) << c.arguments;
            EXPECT_EQ(chose, c.selection) << c.arguments;
            EXPECT_EQ(controlText(log, IDC_LOG_TEXT).find(
                          "\r\n--- Pellido --- Zorvatek installation/update program ---\r\n\r\n"),
                      0u) << c.arguments;
            pressButton(log, IDCANCEL);
        } else {
            EXPECT_EQ(log, nullptr) << c.arguments;
        }
        EXPECT_EQ(waitForExit(program), 0) << c.arguments;
    }
}
