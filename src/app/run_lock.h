// One run at a time: two runs would share temp.zip, the tools' directories,
// the staging folder and the executable that a self-update replaces. The
// session's runs meet at a named mutex; runs of every session and user that
// share the installation directory meet at a lock file inside it.
#pragma once

// Takes the session's run lock and, when the settings name an installation
// directory that exists, that directory's lock; both are held until the
// process ends. While another run holds either, logs "Waiting for another
// Pellido to finish ..." and waits. Returns 1 once held (also when the other
// run ended abnormally), 0 when the user pressed Cancel while waiting or a
// lock could not be taken (reported).
int takeRunLock();

// Takes the lock of `directory` (ending with a backslash) unless this process
// holds it already: the file "Pellido.lock" there, opened without sharing and
// deleted when the process ends, so a run of another session or user working
// in the same directory waits for this one. Waits like takeRunLock. 1 once
// held, or when the directory takes no new file at all (no run can change it
// then); 0 after Cancel, or when the lock cannot be had otherwise (reported):
// a run that cannot keep others out of the directory does not go on.
int takeInstallationLock(const char* directory);
