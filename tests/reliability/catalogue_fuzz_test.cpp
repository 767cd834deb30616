// Catalogue fuzzing through the real program: blocks of seeded mutations of a
// good catalogue over three installed tools, each run as a login run
// ("-update -silent") whose message boxes are answered. No run may crash or
// hang, and none may create or delete anything outside the installation
// directory and the shortcut folders. A failing seed is printed with its
// mutations and can be run again alone: with PELLIDO_FUZZ_SEED=<seed> in the
// environment the first block runs that seed only and the others skip.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "reliability_scenario.h"
#include "support/catalogue_mutator.h"
#include "support/scratch.h"
#include "support/tree_snapshot.h"

namespace {

// Seeds per block and blocks: every block is a profile of its own, so two
// blocks run side by side. The seeds are fixed: the same catalogues every run.
const unsigned seedsPerBlock = 250;
const unsigned blocks = 8;

class CatalogueFuzz : public ReliabilityScenario, public ::testing::WithParamInterface<unsigned> {};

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

TEST_P(CatalogueFuzz, NoCrashNoHangNothingTouchedOutsideItsPlaces)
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
    unsigned first = GetParam() * seedsPerBlock, end = first + seedsPerBlock;
    if (const char* alone = getenv("PELLIDO_FUZZ_SEED")) {
        if (GetParam() != 0)
            GTEST_SKIP() << "one seed only";
        first = static_cast<unsigned>(atoi(alone));
        end = first + 1;
    }
    for (unsigned seed = first; seed < end; ++seed) {
        std::string mutations;
        writeFile(installDir + "Pellido.txt", head + mutateCatalogue(base, seed, {"site", "autoupdate"}, &mutations));
        RunResult result = run("-update -silent");
        if (result.exitCode == processStartFailed) {
            ++restarts;
            result = run("-update -silent");
        }
        std::set<std::string> after = snapshotTree("C:\\", skipped);
        std::vector<std::string> changes = treeChanges(before, after);
        // 2: a tool the mutated catalogue names failed, as it may.
        if ((result.exitCode != 0 && result.exitCode != 2) || !changes.empty())
            faults.push_back("seed " + std::to_string(seed) + " (" + mutations + "): exit code " +
                             std::to_string(result.exitCode) + listed(changes));
        before = after;
    }
    EXPECT_EQ(listed(faults), "");
    RecordProperty("catalogues", static_cast<int>(end - first));
    RecordProperty("held", static_cast<int>(end - first - faults.size()));
    RecordProperty("restarts", restarts);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CatalogueFuzz, ::testing::Range(0u, blocks));
