// Starting plain processes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "support/scratch.h"
#include "support/ui_driver.h"
#include "util/files.h"
#include "util/process.h"

TEST(RunCommand, StartsWithoutWaitingAndReportsAMissingProgram)
{
    // A failed start comes back as the Windows error code itself, and 0 means the process started.
    EXPECT_EQ(runCommand("C:\\no\\such\\program.exe -x", 0), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));

    std::string dir = makeScratchDir("run");
    std::string marker = dir + "started.txt";
    std::string command = std::string(getenv("COMSPEC")) + " /c echo started> \"" + marker + "\"";
    EXPECT_EQ(runCommand(command.c_str(), 0), 0u);
    // The shell may still be running when the call returns, so the file is polled. A prefix match
    // tolerates the line end echo adds.
    EXPECT_TRUE(waitUntil([&] { return readFile(marker).find("started") == 0; }));
    removeScratch(dir);
}
