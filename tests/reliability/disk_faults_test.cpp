// Faults of the disk and of the user during an update of Bravo: a file of the
// tool held open by a running program, a full volume under the installation
// directory during the download and during the staging, an installation
// directory that refuses every new entry. Each is reported, records nothing
// that is not true, and the next run without the fault completes the update.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "reliability_scenario.h"
#include "resource.h"
#include "support/scenario.h"
#include "support/scratch.h"
#include "support/ui_driver.h"

namespace {

// Starts the program with "-update", waits for its Retry/Cancel question and
// hands it to `answer`; the rest as UpdateScenario::run does. `question` gets
// the question's text, empty when none came.
RunResult runAnsweringQuestion(const std::string& exe, const std::function<void(HWND)>& answer,
                               std::string& question)
{
    StartedProgram program = startPellido(exe, "-update");
    HWND box = nullptr;
    waitUntil([&] {
        box = waitForWindow("Pellido Error", program.id, 0);
        return box || WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0;
    }, 60000);
    question = box && GetDlgItem(box, IDRETRY) ? messageBoxText(box) : std::string();
    if (box)
        answer(box);
    RunResult result;
    HWND log = waitForWindow("Pellido", program.id, 60000);
    if (log && waitUntil([&] { return controlText(log, IDCANCEL) == "Ok"; }, 60000)) {
        result.log = controlText(log, IDC_LOG_TEXT);
        pressButton(log, IDCANCEL);
    }
    result.exitCode = waitForExit(program, 30000);
    return result;
}

struct LockCase {
    const char* label;
    bool retry;
};

void PrintTo(const LockCase& row, std::ostream* out) { *out << row.label; }

// Three tools installed, Bravo's version 2 on offer, and Bravo's program held
// open without sharing, as a running tool holds it.
class LockedBravo : public ReliabilityScenario {
protected:
    // The holding handle (closed by the caller), or INVALID_HANDLE_VALUE after
    // a failed set-up; `locked` is the held file, `settingsBefore` the
    // settings before any run.
    HANDLE holdBravoWithANewerOffered(std::string& locked, std::map<std::string, std::string>& settingsBefore)
    {
        installThree();
        if (HasFatalFailure())
            return INVALID_HANDLE_VALUE;
        serveTool(versionedTool("Bravo", 2));
        settingsBefore = pellidoSettings();
        locked = toolDir("Bravo") + "tool.exe";
        return CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
};

class LockedFile : public LockedBravo, public ::testing::WithParamInterface<LockCase> {};

}  // namespace

TEST_P(LockedFile, TheQuestionDecidesAndOnlyACompleteExtractionIsRecorded)
{
    std::string locked;
    std::map<std::string, std::string> settingsBefore;
    HANDLE holder = holdBravoWithANewerOffered(locked, settingsBefore);
    if (HasFatalFailure())
        return;
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::string question;
    RunResult result = runAnsweringQuestion(exe, [&](HWND box) {
        CloseHandle(holder);  // the user ends the tool, then answers
        holder = INVALID_HANDLE_VALUE;
        EXPECT_TRUE(pressButton(box, GetParam().retry ? IDRETRY : IDCANCEL));
    }, question);
    if (holder != INVALID_HANDLE_VALUE)
        CloseHandle(holder);

    EXPECT_EQ(question, "File: \"" + locked + "\" is locked.\nPlease terminate the program if it is running");
    EXPECT_EQ(result.exitCode, GetParam().retry ? 0 : 2) << "2: a tool failed";
    EXPECT_FALSE(exists(installDir + "temp.zip"));
    EXPECT_FALSE(exists(installDir + "PELLIDO.STG"));
    if (GetParam().retry) {
        EXPECT_EQ(lineOf(result.log, "Bravo"), "Updating (21 Oct 2015 07:28)\r\n");
        EXPECT_EQ(pellidoSetting("installed__Bravo"), stampTwo);
        expectToolFiles("Bravo", 2);
    } else {
        EXPECT_EQ(lineOf(result.log, "Bravo"), "Updating (21 Oct 2015 07:28) * Failed!\r\n");
        EXPECT_EQ(pellidoSettings(), settingsBefore);
        // The question came before any file changed: the old version is whole.
        expectToolFiles("Bravo", 1);
        // Nothing was recorded, so the next run tries again and succeeds.
        RunResult again = run("-update");
        EXPECT_TRUE(again.boxes.empty()) << listed(again.boxes);
        EXPECT_EQ(pellidoSetting("installed__Bravo"), stampTwo);
        expectToolFiles("Bravo", 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, LockedFile, ::testing::Values(LockCase{"Retry", true}, LockCase{"Cancel", false}), CaseLabel());

// At login nobody is asked: the tool in use stays exactly as it was, the log
// file says why, and the next run, with the tool closed, updates it.
using LockedFileAtLogin = LockedBravo;

TEST_F(LockedFileAtLogin, NothingIsAskedAndTheToolIsUpdatedNextRun)
{
    std::string locked;
    std::map<std::string, std::string> settingsBefore;
    HANDLE holder = holdBravoWithANewerOffered(locked, settingsBefore);
    if (HasFatalFailure())
        return;
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::string logBefore = readFile(installDir + "Pellido.log");
    RunResult held = run("-update -silent");
    CloseHandle(holder);

    EXPECT_EQ(held.exitCode, 2);
    EXPECT_TRUE(held.boxes.empty()) << listed(held.boxes);
    EXPECT_EQ(pellidoSettings(), settingsBefore);
    expectToolFiles("Bravo", 1);
    EXPECT_FALSE(exists(installDir + "PELLIDO.STG"));
    std::string logged = readFile(installDir + "Pellido.log").substr(logBefore.size());
    EXPECT_EQ(lineOf(logged, "Bravo"), "Updating (21 Oct 2015 07:28) * Failed!\r\n") << logged;
    EXPECT_NE(logged.find("File: \"" + locked + "\" is locked."), std::string::npos) << logged;
    EXPECT_NE(logged.find("tried again at the next run"), std::string::npos) << logged;

    RunResult again = run("-update -silent");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.boxes.empty()) << listed(again.boxes);
    EXPECT_EQ(pellidoSetting("installed__Bravo"), stampTwo);
    expectToolFiles("Bravo", 2);
}

namespace {

struct DiskFullCase {
    const char* label;
    long long freeBytes;  // left free on the drive before the update
    bool bigFile;         // the new version holds 2 MB that deflate to almost nothing
    const char* message;  // the report, "%s" standing for the tool's source or the failed path
};

void PrintTo(const DiskFullCase& row, std::ostream* out) { *out << row.label; }

const DiskFullCase diskFullCases[] = {
    // The archive (about 155 KB) does not fit.
    {"DuringTheDownload", 48 * 1024, false, "Failed to get: tools/Bravo.zip"},
    // The archive fits, its 2 MB file does not: the staging fails before the
    // tool's directory changes.
    {"DuringTheExtraction", 400 * 1024, true, "Failed to extract: D:\\Zorvatek\\PELLIDO.STG\\new\\big.bin"},
};

class DiskFull : public ReliabilityScenario, public ::testing::WithParamInterface<DiskFullCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mountSmallDrive('d', 4096));
        installDir = "D:\\Zorvatek\\";
        ReliabilityScenario::SetUp();
    }
    void TearDown() override
    {
        ReliabilityScenario::TearDown();
        unmountDrive('d');
    }
};

}  // namespace

TEST_P(DiskFull, TheMessageIsShownNothingIsRecordedAndTheNextRunWithSpaceSucceeds)
{
    const DiskFullCase& fault = GetParam();
    installThree();
    if (HasFatalFailure())
        return;
    Tool next = versionedTool("Bravo", 2);
    if (fault.bigFile)
        next.files.push_back(ZipEntry("big.bin", std::string(2 * 1024 * 1024, 'z')));
    serveTool(next);
    std::map<std::string, std::string> settingsBefore = pellidoSettings();
    ASSERT_TRUE(fillDrive('d', fault.freeBytes));

    RunResult full = run("-update");
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_EQ(full.boxes, std::vector<std::string>{std::string("Pellido Error|") + fault.message});
    EXPECT_NE(lineOf(full.log, "Bravo").find("Failed"), std::string::npos) << full.log;
    EXPECT_EQ(pellidoSettings(), settingsBefore);
    EXPECT_FALSE(exists(installDir + "temp.zip"));
    EXPECT_FALSE(exists(installDir + "PELLIDO.STG"));
    for (const char* name : {"Alpha", "Bravo", "Charlie"})
        expectToolFiles(name, 1);

    ASSERT_TRUE(removeFiller('d'));
    RunResult roomy = run("-update");
    EXPECT_TRUE(roomy.boxes.empty()) << listed(roomy.boxes);
    EXPECT_EQ(pellidoSetting("installed__Bravo"), stampTwo);
    expectToolFiles(next, 2);
    EXPECT_FALSE(exists(installDir + "temp.zip"));
}

INSTANTIATE_TEST_SUITE_P(Points, DiskFull, ::testing::ValuesIn(diskFullCases), CaseLabel());

namespace {

using Unwritable = ReliabilityScenario;

}  // namespace

TEST_F(Unwritable, AnImmutableInstallationDirectoryFailsChangedToolsClearlyAndRecordsNothing)
{
    installThree();
    if (HasFatalFailure())
        return;
    serveTool(versionedTool("Bravo", 2));
    serveTool(versionedTool("Charlie", 2));
    std::map<std::string, std::string> settingsBefore = pellidoSettings();
    ASSERT_TRUE(makeUnwritable(installDir));
    for (const Tool& tool : tools)
        ASSERT_TRUE(makeUnwritable(toolDir(tool.name)));

    RunResult refused = run("-update");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.boxes, (std::vector<std::string>{"Pellido Error|Failed to get: tools/Bravo.zip",
                                                       "Pellido Error|Failed to get: tools/Charlie.zip"}));
    EXPECT_EQ(lineOf(refused.log, "Alpha"), "Up to date (20 Oct 2015 06:00)\r\n");
    EXPECT_EQ(pellidoSettings(), settingsBefore);
    for (const Tool& tool : tools)
        expectToolFiles(tool.name, 1);
}

TEST_F(Unwritable, ASettingsStoreThatRefusesWritesRecordsNothingAndEndsNormally)
{
    installThree();
    if (HasFatalFailure())
        return;
    serveTool(versionedTool("Bravo", 2));
    std::map<std::string, std::string> settingsBefore = pellidoSettings();

    ASSERT_TRUE(refuseSettingsWrites());
    HKEY probe = nullptr;
    LONG refused = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ondravel\\Pellido", 0, KEY_SET_VALUE, &probe);
    if (probe)
        RegCloseKey(probe);
    ASSERT_EQ(refused, ERROR_ACCESS_DENIED) << "the key still takes writes";

    // The new files arrive but their stamp cannot be stored: the tool stays
    // recorded at its old version and fails, so the next run fetches it again.
    RunResult result = run("-update");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(pellidoSettings(), settingsBefore);
    EXPECT_EQ(result.boxes,
              std::vector<std::string>{"Pellido Error|Failed to write program registry setting: installed__Bravo"});
    EXPECT_EQ(lineOf(result.log, "Bravo"), "Updating (21 Oct 2015 07:28) * Failed!\r\n") << result.log;

    // Removed, a tool whose record stays must not pass in silence either: the
    // selection would go on showing it installed.
    RunResult removal = runInteractive([](HWND dialog) { setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 6, false); });
    EXPECT_EQ(removal.exitCode, 2);
    EXPECT_EQ(removal.boxes, (std::vector<std::string>{
                                 "Pellido Error|Failed to write program registry setting: installed__Bravo",
                                 "Pellido Error|Failed to write program registry setting: installed__Charlie",
                             }));
    EXPECT_FALSE(exists(toolDir("Charlie")));
    EXPECT_EQ(pellidoSettings(), settingsBefore);
}
