// Catalogue fuzzing through the real program, for what only the whole program
// shows: one login run ("-update -silent") per mutation family of a good
// catalogue over three installed tools, each with a fixed seed, its message
// boxes answered. No run may crash or hang, and none may create or delete
// anything outside the installation directory and the shortcut folders. What
// the reader accepts is fuzzed in one process, by the hundred thousand, in
// tests/catalogue/catalogue_reader_fuzz_test.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "reliability_scenario.h"
#include "support/catalogue_mutator.h"
#include "support/scratch.h"
#include "support/tree_snapshot.h"

namespace {

// The seed of every family's run: fixed, so the same catalogues every run.
const unsigned familySeed = 1;

using CatalogueFuzz = ReliabilityScenario;

std::string withoutSettings(const std::string& catalogue)
{
    std::string kept;
    size_t start = 0;
    while (start < catalogue.size()) {
        size_t end = catalogue.find('\n', start);
        end = end == std::string::npos ? catalogue.size() : end + 1;
        std::string line = catalogue.substr(start, end - start);
        if (line.compare(0, 4, "site") != 0 && line.compare(0, 10, "autoupdate") != 0)
            kept += line;
        start = end;
    }
    return kept;
}

}  // namespace

TEST_F(CatalogueFuzz, NoCrashNoHangNothingTouchedOutsideItsPlacesInAnyFamily)
{
    installThree();
    if (HasFatalFailure())
        return;
    std::string base = withoutSettings(readFile(installDir + "Pellido.txt"));
    // The settings stay in the test's hands: every catalogue asks this host
    // and no other, and never for a new program.
    std::string head = "site=" + std::string(webServerHost(site())) + "\nautoupdate=n\n";
    std::string startup = startupLink("x"), quickLaunch = quickLaunchLink("x");
    std::vector<std::string> skipped = platformPlaces();
    for (const std::string& place : {installDir, zorvatekStartMenu(), startup.substr(0, startup.size() - 5),
                                     quickLaunch.substr(0, quickLaunch.size() - 5)})
        skipped.push_back(place);
    std::set<std::string> before = snapshotTree("C:\\", skipped);

    std::vector<std::string> faults;
    int restarts = 0;
    size_t families = catalogueMutationFamilies();
    for (size_t family = 0; family < families; ++family) {
        std::string mutations;
        writeFile(installDir + "Pellido.txt", head + mutateCatalogue(base, familySeed, {"site", "autoupdate"},
                                                                     &mutations, static_cast<int>(family)));
        RunResult result = run("-update -silent");
        if (result.exitCode == processStartFailed) {
            ++restarts;
            result = run("-update -silent");
        }
        std::set<std::string> after = snapshotTree("C:\\", skipped);
        std::vector<std::string> changes = treeChanges(before, after);
        // 2: a tool the mutated catalogue names failed, as it may.
        if ((result.exitCode != 0 && result.exitCode != 2) || !changes.empty())
            faults.push_back("seed " + std::to_string(familySeed) + " (" + mutations + "): exit code " +
                             std::to_string(result.exitCode) + listed(changes));
        before = after;
    }
    EXPECT_EQ(listed(faults), "");
    RecordProperty("catalogues", static_cast<int>(families));
    RecordProperty("restarts", restarts);
}
