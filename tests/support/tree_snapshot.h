// What exists below a directory, to show that a run created or deleted nothing
// outside the places it may touch.
#pragma once

#include <set>
#include <string>
#include <vector>

// Every file and directory below `root` (ending in a backslash) by its full
// path, directories with a trailing backslash. Paths that begin with one of
// `skipped` (compared without regard to case) are left out with everything
// below them.
std::set<std::string> snapshotTree(const std::string& root, const std::vector<std::string>& skipped = {});

// "+path" for each path created, "-path" for each deleted between two snapshots.
std::vector<std::string> treeChanges(const std::set<std::string>& before, const std::set<std::string>& after);
