// Profiles for the fault tables: three tools installed by a first run of the
// real program, then a run under one fault, then a run without it. What every
// fault must leave: one report per failing tool, no temp.zip, the failing
// tool's stamp and files as they were, the settings of the others untouched.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "update_scenario.h"

extern const char stampOne[];
extern const char stampTwo[];

// The tool `name` as version `version` (1 or 2): a program, a text file and
// 150 KiB of data that deflates badly, so cuts can fall inside the body.
Tool versionedTool(const std::string& name, int version);

// Every value of the program's settings key, by name.
std::map<std::string, std::string> pellidoSettings();

class ReliabilityScenario : public UpdateScenario {
protected:
    // Serves Alpha, Bravo and Charlie as version 1 and installs them with a
    // silent login run, which must succeed.
    void installThree();

    // The tool's files are those of `version`, every one byte for byte, and
    // no other file is in its directory.
    void expectToolFiles(const std::string& name, int version);
    // The same against the files of `tool`, named version `version` in messages.
    void expectToolFiles(const Tool& tool, int version);

    // The log line of `name` after its padded name; "<none>" when it has none.
    static std::string lineOf(const std::string& log, const std::string& name);

    std::vector<Tool> tools;
};

// What a snapshot of C:\ leaves out besides the places a run may change:
// Windows itself and what the platform's web layer keeps in the profile (its
// cookie store appears at the first request of a profile).
std::vector<std::string> platformPlaces();

// The boxes of a run, one per line, for failure messages.
std::string listed(const std::vector<std::string>& lines);

// The case's label as its name in the test list (every table row has one).
struct CaseLabel {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const
    {
        return row.param.label;
    }
};
