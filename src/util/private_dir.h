// Directories of the program's own outside the user's profile, which no other
// account of the machine may change.
#pragma once

#include <vector>

// Creates the directory `path` (its parent must exist) with an access list of
// its own: full control for the user running the program, SYSTEM and the
// Administrators, handed down to everything created below it, and nothing
// taken over from its parent, whose list may let every signed-in account
// change what lies below (as a drive's root does). The list is set as the
// directory comes into being, so there is no moment in which another account
// could put a file in. Non-zero on success.
int createPrivateDirectory(const char* path);

// The security descriptor createPrivateDirectory creates with, self-relative,
// into `descriptor`. Non-zero on success.
int privateDirectoryDescriptor(std::vector<char>& descriptor);

// Non-zero when `path` lies inside the user's profile (the directory that
// USERPROFILE names), whose own access list already keeps other accounts out.
int isInsideProfile(const char* path);
