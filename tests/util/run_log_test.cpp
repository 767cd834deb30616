// The log file and the log channel: a run's text kept until the file is
// opened, then appended behind its header; the oldest runs dropped whole to
// stay under the bound; every line through one function to file and display.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"
#include "util/log.h"
#include "util/run_log.h"

namespace {

// One earlier run of `bytes` bytes in all, its header naming `label`, its
// last line ended.
std::string oldRun(const std::string& label, size_t bytes)
{
    std::string run = "*** " + label + "\r\n";
    run += std::string(bytes - run.size() - 2, '.');
    return run + "\r\n";
}

}  // namespace

TEST(RunLog, AppendsTheRunBehindItsHeaderAndDropsTheOldestRunsWhole)
{
    std::string dir = makeScratchDir("runlog");
    std::string path = dir + "Pellido.log";
    // Three runs of 100 KiB: with this run, the oldest must go, and only it.
    std::string first = oldRun("first", 100 * 1024), second = oldRun("second", 100 * 1024),
                third = oldRun("third", 100 * 1024);
    writeFile(path, first + second + third);

    beginRunLog("2026-12-17 10:00:00  Pellido 1.3.2  Pellido_x64.exe -update -silent");
    writeRunLog("before the directory was known\r\n");
    ASSERT_TRUE(openRunLog(path.c_str()));
    writeRunLog("after it\r\n");
    closeRunLog();
    writeRunLog("after the close\r\n");  // dropped

    std::string now = "*** 2026-12-17 10:00:00  Pellido 1.3.2  Pellido_x64.exe -update -silent\r\n"
                      "before the directory was known\r\nafter it\r\n";
    std::string kept = readFile(path);
    EXPECT_TRUE(kept == second + third + now) << kept.size() << " bytes, from: " << kept.substr(0, 20);
    removeScratch(dir);
}

TEST(RunLog, KeepsTheNewestRunsThatFit)
{
    std::string a = oldRun("a", 1000), b = oldRun("b", 1000), c = oldRun("c", 1000);
    std::string text = a + b + c;
    const struct {
        size_t room;
        size_t kept;  // bytes kept from the end
    } cases[] = {
        {runLogLimit - 3000, 3000},      // all fits
        {runLogLimit - 2999, 2000},      // one byte too many: the oldest run goes
        {runLogLimit - 1500, 1000},      // only the newest fits
        {runLogLimit - 999, 0},          // none does
        {runLogLimit + 1, 0},            // this run alone is past the bound
    };
    for (const auto& row : cases)
        EXPECT_EQ(text.size() - keptRunsStart(text.data(), text.size(), row.room), row.kept) << row.room;
}

namespace {

// A display that records what the log channel hands it.
std::string shown;
int reveals = 0;
long long lastReceived = 0, lastLength = 0;
int cancelAnswer = 0;

void recordText(const char* text) { shown += text; }
void recordReveal() { ++reveals; }
void recordProgress(long long received, long long length)
{
    lastReceived = received;
    lastLength = length;
}
int answerCancel() { return cancelAnswer; }

const LogDisplay recorder = {&recordText, &recordReveal, &recordProgress, &answerCancel};

}  // namespace

// One call puts a line into the log file and on the display; what is printed
// before a display exists reaches it, in order, once it is set, and the
// display's other hooks are reached through the channel too.
TEST(LogChannel, EveryLineReachesTheFileAndTheDisplayInOrder)
{
    std::string dir = makeScratchDir("logchannel");
    std::string path = dir + "Pellido.log";
    beginRunLog("run");
    ASSERT_TRUE(openRunLog(path.c_str()));

    EXPECT_EQ(cancelRequested(), 0);  // nobody to ask yet
    revealProgressWindow();
    showDownloadProgress(1, 2);
    logPrint("%-8s : ", "Alpha");
    logPrint("Installing\r\n", nullptr);
    setLogDisplay(&recorder);
    EXPECT_EQ(shown, "Alpha    : Installing\r\n");
    logPrint("Failed (%s)\r\n", "100%s");  // outside text is never a format
    EXPECT_EQ(shown, "Alpha    : Installing\r\nFailed (100%s)\r\n");
    EXPECT_EQ(reveals, 0);

    revealProgressWindow();
    showDownloadProgress(512, 1024);
    cancelAnswer = 1;
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(lastReceived, 512);
    EXPECT_EQ(lastLength, 1024);
    EXPECT_EQ(cancelRequested(), 1);
    setLogDisplay(nullptr);
    closeRunLog();

    EXPECT_EQ(readFile(path), "*** run\r\n" + shown);
    removeScratch(dir);
}
