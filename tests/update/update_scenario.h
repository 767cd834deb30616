// A profile with Pellido installed in C:\Zorvatek\ and a download host serving
// its tools' archives, for end-to-end tests of the update pass and the
// self-update: the catalogue, the recorded stamps, one run of the real program
// answered from outside, and where its shortcuts lie.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "support/pellido_e2e.h"
#include "support/web_server.h"
#include "support/zip_kit.h"

// One tool of the catalogue and its archive on the download host.
struct Tool {
    std::string name;
    std::vector<ZipEntry> files;
    std::string stamp = "Wed, 21 Oct 2015 07:28:00 GMT";
    const char* menu = "tool.exe";  // null: no "menu" line
    bool autostart = false;
    bool quicklaunch = false;
    std::string sha256;   // written as the entry's "sha256" when not empty
    long long size = -1;  // written as its "size" when not negative

    std::string source() const { return "tools/" + name + ".zip"; }
};

// What one run of the program showed and left.
struct RunResult {
    long exitCode = -1;
    std::string log;                 // the log's text at its end ("Ok"), empty when never visible
    std::vector<std::string> boxes;  // "title|text" of every message box, in order
    bool windowShown = false;        // the log window became visible at some point
};

class UpdateScenario : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves the tool's archive under its source with its stamp.
    void serveTool(const Tool& tool);
    // Writes Pellido.txt naming the site server, `settings` lines first.
    void writeCatalogue(const std::vector<Tool>& tools, const std::string& settings = "autoupdate=n\n");
    // Records the tool as installed with `stamp` (its directory untouched).
    void markInstalled(const std::string& name, const std::string& stamp);

    // Starts the installed program with `arguments` and sees it to its end:
    // answers message boxes, calls `whileRunning` while the log is visible until
    // it returns true, presses the log's Ok. A silent run that never shows a
    // window is waited for.
    RunResult run(const std::string& arguments,
                  const std::function<bool(StartedProgram&, HWND)>& whileRunning = {});
    // The same for an interactive run: `choose` sets the selection dialog's
    // boxes before OK is pressed.
    RunResult runInteractive(const std::function<void(HWND)>& choose);

    std::string toolDir(const std::string& name) const { return installDir + name + "\\"; }
    std::vector<WebRequest> requestsFor(const std::string& path);

    WebServer* site() { return siteServer.get(); }

    WebServerPtr siteServer{nullptr, &stopWebServer};
    std::string siteScheme;  // put before the site server's address in the catalogue: "https://"
    std::string installDir = "C:\\Zorvatek\\";
    std::string exe;

private:
    RunResult see(StartedProgram& program, const std::function<bool(StartedProgram&, HWND)>& whileRunning);
};

// A simple archive: the tool's program and a text file.
std::vector<ZipEntry> toolFiles(const std::string& name, const std::string& version);

// The SHA-256 of the archive serveTool serves for `tool`, as 64 hex digits.
std::string archiveSha256(const Tool& tool);

// The shortcut files of a tool (or of the program) by kind.
std::string startMenuLink(const std::string& name);
std::string startupLink(const std::string& name);
std::string quickLaunchLink(const std::string& name);

bool exists(const std::string& path);

// Number of times `text` occurs in `in`.
size_t occurrences(const std::string& in, const std::string& text);

// A tool's log line after its name padded to 20 columns and " : ", up to and
// including its line end; "<no line for NAME>" when the log has none.
std::string lineOf(const std::string& log, const std::string& name);
