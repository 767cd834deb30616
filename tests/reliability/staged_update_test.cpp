// Faults during the staged replacement of a tool: whatever fails, or wherever
// the run is stopped, the tool's directory holds its old version or its new
// one, every file byte for byte; nothing is recorded that is not true, and
// the next run without the fault completes the update.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <ostream>
#include <string>

#include "reliability_scenario.h"
#include "support/scenario.h"
#include "support/scratch.h"

namespace {

// Bravo's version 2 with one more file that the fault row may damage.
Tool bravoTwo(bool damagedLast)
{
    Tool next = versionedTool("Bravo", 2);
    ZipEntry last("zsub/last.bin", sampleBytes(40000, 11, 1));
    last.corruptData = damagedLast;
    next.files.push_back(last);
    return next;
}

struct StagedFault {
    const char* label;
    bool installed;                                  // Bravo is on disk at version 1 before the run
    bool damagedLast;                                // the archive's last entry is corrupt
    std::function<bool(const std::string&)> before;  // makes the fault, given Bravo's directory
    const char* message;                             // the report; "%s" stands for the installation directory
};

void PrintTo(const StagedFault& row, std::ostream* out) { *out << row.label; }

const StagedFault stagedFaults[] = {
    {"DamagedLastEntry", true, true, nullptr, "Failed to extract: %sPELLIDO.STG\\new\\zsub/last.bin"},
    // The last rename is refused after three files were swapped: those go back.
    {"RenameRefused", true, false,
     [](const std::string& tool) {
         return CreateDirectoryA((tool + "zsub").c_str(), nullptr) && makeUnwritable(tool + "zsub");
     },
     "Failed to extract: %sBravo\\zsub\\last.bin"},
    {"FirstInstallWithDamagedLastEntry", false, true, nullptr, "Failed to extract: %sPELLIDO.STG\\new\\zsub/last.bin"},
};

class StagedUpdate : public ReliabilityScenario, public ::testing::WithParamInterface<StagedFault> {};

}  // namespace

TEST_P(StagedUpdate, TheToolKeepsItsOldVersionWholeAndTheNextRunCompletes)
{
    const StagedFault& fault = GetParam();
    installThree();
    if (HasFatalFailure())
        return;
    if (!fault.installed) {
        ASSERT_EQ(runLinuxCommand("rm -rf '" + unixPath(toolDir("Bravo")) + "'"), 0);
    }
    if (fault.before) {
        ASSERT_TRUE(fault.before(toolDir("Bravo")));
    }
    serveTool(bravoTwo(fault.damagedLast));
    std::map<std::string, std::string> settingsBefore = pellidoSettings();

    RunResult failed = run("-update");
    EXPECT_EQ(failed.exitCode, 2);
    std::string message = fault.message;
    message.replace(message.find("%s"), 2, installDir);
    EXPECT_EQ(failed.boxes, std::vector<std::string>{"Pellido Error|" + message});
    EXPECT_EQ(lineOf(failed.log, "Bravo"), "Updating (21 Oct 2015 07:28) * Failed!\r\n");
    EXPECT_EQ(pellidoSettings(), settingsBefore);
    if (fault.installed) {
        expectToolFiles("Bravo", 1);
    } else {
        EXPECT_FALSE(exists(toolDir("Bravo")));  // a first install is whole or not there
    }
    EXPECT_FALSE(exists(installDir + "PELLIDO.STG"));
    EXPECT_FALSE(exists(installDir + "temp.zip"));

    if (fault.before) {
        ASSERT_EQ(runLinuxCommand("chattr -i '" + unixPath(toolDir("Bravo") + "zsub") + "'"), 0);
    }
    Tool good = bravoTwo(false);
    serveTool(good);
    RunResult again = run("-update");
    EXPECT_TRUE(again.boxes.empty()) << listed(again.boxes);
    EXPECT_EQ(pellidoSetting("installed__Bravo"), stampTwo);
    expectToolFiles(good, 2);
    EXPECT_FALSE(exists(installDir + "PELLIDO.STG"));
}

INSTANTIATE_TEST_SUITE_P(Faults, StagedUpdate, ::testing::ValuesIn(stagedFaults), CaseLabel());

namespace {

using StoppedUpdate = ReliabilityScenario;

// Bravo's version 2 with enough files that its renames take a while to watch.
Tool manyFiles()
{
    Tool next = versionedTool("Bravo", 2);
    for (int i = 0; i < 400; ++i)
        next.files.push_back(ZipEntry("many/f" + std::to_string(1000 + i) + ".txt", "file " + std::to_string(i)));
    return next;
}

}  // namespace

// The program is killed from outside as soon as the kept-files folder appears,
// the sign that its renames have begun. The next run, whose download host does
// not know Bravo any more, finishes the swap before it looks at any tool; the
// run after it finds the tool changed and completes the update.
TEST_F(StoppedUpdate, AKillDuringTheRenamesIsFinishedByTheNextRun)
{
    installThree();
    if (HasFatalFailure())
        return;
    Tool next = manyFiles();
    serveTool(next);
    std::string kept = installDir + "PELLIDO.STG\\old";

    StartedProgram program = startPellido(exe, "-update");
    ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetFileAttributesA(kept.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline &&
           WaitForSingleObject(program.process, 0) == WAIT_TIMEOUT) {
    }
    ASSERT_TRUE(TerminateProcess(program.process, 9)) << "the program ended before its renames were seen";
    waitForExit(program, 10000);

    // Where the kill fell: some files swapped, some not.
    std::map<std::string, std::string> found = filesBelow(toolDir("Bravo"));
    size_t fresh = 0;
    for (const auto& file : found)
        fresh += file.first.compare(0, 5, "many\\") == 0;
    RecordProperty("newFilesAtTheKill", static_cast<int>(fresh));
    EXPECT_LT(fresh, 400u) << "the kill came after the renames";
    EXPECT_TRUE(exists(kept));

    WebObject gone;
    gone.status = 404;
    serveObject(site(), next.source(), gone);
    RunResult finishing = run("-update");
    EXPECT_EQ(finishing.boxes, std::vector<std::string>{"Pellido Error|tools/Bravo.zip is not available"});
    EXPECT_EQ(pellidoSetting("installed__Bravo"), stampOne);
    expectToolFiles(next, 2);  // the new set was complete, so its move was finished
    EXPECT_FALSE(exists(installDir + "PELLIDO.STG"));

    serveTool(next);
    RunResult completing = run("-update");
    EXPECT_TRUE(completing.boxes.empty()) << listed(completing.boxes);
    EXPECT_EQ(lineOf(completing.log, "Bravo"), "Updating (21 Oct 2015 07:28)\r\n");
    EXPECT_EQ(pellidoSetting("installed__Bravo"), stampTwo);
    expectToolFiles(next, 2);
}
