// Helpers for end-to-end tests of the real Pellido_x64.exe (the build that asks
// the loopback home server): placing and starting it, answering its first
// windows, and reading back what it left in the registry, on disk and in the
// Start menu. Meant for scenario tests, where every case has a profile of its own.
#pragma once

#include <windows.h>

#include <string>

#include "support/ui_driver.h"

// The end-to-end executable in the build tree.
std::string e2eProgram();

// The end-to-end executable whose home server is "https://" followed by the
// build's PELLIDO_TEST_SECURE_HOST.
std::string e2eHttpsProgram();

// `catalogue` as its publisher would sign it: with a "serial=1" line first
// unless it has a serial of its own.
std::string withSerial(const std::string& catalogue);

// Signs the file at `file` with the tests' release key (the one the
// end-to-end builds trust), or with the other test key when `otherKey`, into
// `signature` (64 bytes, r then s). True when the signature was written.
bool signWithTestKey(const std::string& file, const std::string& signature, bool otherKey = false);

// The signature of `text` by the tests' release key (or the other test key),
// as the home server offers it beside a catalogue; empty when signing failed.
std::string testSignature(const std::string& text, bool otherKey = false);

// Writes `text` to `path` and signs it into `path`.sig, as the publisher
// offers a catalogue. True when both were written.
bool writeSignedFile(const std::string& path, const std::string& text);

// Copies the end-to-end executable (or `program`) into `dir` (ending in a
// backslash) as `fileName`, with `catalogue` written beside it as Pellido.txt,
// withSerial and signed (Pellido.txt.sig; not in the directory the
// "InstallDir" setting names, whose catalogue is the installed one), unless
// null. Returns the executable's path.
std::string placeProgram(const std::string& dir, const char* catalogue,
                         const std::string& fileName = "Pellido_x64.exe", const std::string& program = e2eProgram());

// Starts `exe` with the command tail `arguments`.
StartedProgram startPellido(const std::string& exe, const std::string& arguments = "");

// Waits for the log window to offer "Ok", presses it and returns the exit
// code; -1 when the window never got there (the program is then killed). The
// program selection of an interactive run is confirmed with OK on the way, as
// it stands.
long finishAtLogOk(StartedProgram& program);

// The program selection dialog of `program` once it shows, or null after
// `timeoutMs`.
HWND selectionDialog(const StartedProgram& program, int timeoutMs = 20000);

// The text of the program's log window, empty when it has none.
std::string logText(DWORD processId);

// The program's setting under HKEY_CURRENT_USER\Software\Ondravel\Pellido,
// read with the registry functions; `missing` when the value is not there.
std::string pellidoSetting(const char* name, const std::string& missing = "<missing>");

// Makes the program's settings key readable by everyone and writable by no one,
// so every write the program tries there fails. Its owner becomes the system
// as well: Wine lets an owner write whatever the rules say. true when done.
bool refuseSettingsWrites();

// The SHA-256 of `bytes` in 64 lower-case hex digits, as a catalogue's
// "sha256" line promises an archive.
std::string sha256Of(const std::string& bytes);
void setPellidoSetting(const char* name, const std::string& value);

// The machine's Program Files directory as the registry names it.
std::string programFilesDirectory();

// The USERPROFILE directory of this profile.
std::string userProfile();

// The user's Start menu Programs folder followed by "\Zorvatek\".
std::string zorvatekStartMenu();

// A shell link as the link object reads it back.
struct LinkFields {
    bool loaded = false;
    std::string target, arguments, workingDirectory, description, iconFile;
    int iconIndex = -1;
    int showCommand = -1;
};
LinkFields readShellLink(const std::string& path);

// Saves `window` as a PNG into the build tree (`relative` below it), caption
// included, with ImageMagick. True when the file was written.
bool saveWindowShot(HWND window, const std::string& relative);
