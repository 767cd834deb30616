// The update scenario's fixture.
#include "update_scenario.h"

#include <shlobj.h>

#include "resource.h"
#include "support/scratch.h"
#include "support/ui_driver.h"

// Sets up an installed program and a local web server for each test, drives the real executable
// through its windows and collects what it showed. Tests first serve archives and write the
// catalogue, then call run or runInteractive. Both begin answering message boxes, start the
// program and hand over to see, which follows the log window to the program's end and gathers the
// boxes. The free functions at the end work out expected values to compare with the results.
void UpdateScenario::SetUp()
{
    siteServer = startWebServer();
    ASSERT_TRUE(siteServer);
    CreateDirectoryA(installDir.c_str(), nullptr);
    setPellidoSetting("InstallDir", installDir);
    exe = placeProgram(installDir, nullptr);
}

void UpdateScenario::TearDown()
{
    siteServer.reset();
}

void UpdateScenario::serveTool(const Tool& tool)
{
    WebObject archive;
    archive.body = buildZip(tool.files);
    archive.lastModified = tool.stamp;
    serveObject(site(), tool.source(), archive);
}

void UpdateScenario::writeCatalogue(const std::vector<Tool>& tools, const std::string& settings)
{
    // The entries follow settings directly, so it must end in a line break or the first "name="
    // would join its last line.
    std::string text = "site=" + siteScheme + webServerHost(site()) + "\n" + settings;
    for (const Tool& tool : tools) {
        text += "name=" + tool.name + "\nsource=" + tool.source() + "\ndestination=" + tool.name +
                "\ntip=The " + tool.name + " tool\n";
        if (tool.menu)
            text += std::string("menu=") + tool.menu + "\n";
        text += std::string("autostart=") + (tool.autostart ? "y" : "n") + "\n";
        text += std::string("quicklaunch=") + (tool.quicklaunch ? "y" : "n") + "\n";
        if (!tool.sha256.empty())
            text += "sha256=" + tool.sha256 + "\n";
        if (tool.size >= 0)
            text += "size=" + std::to_string(tool.size) + "\n";
    }
    writeFile(installDir + "Pellido.txt", text);
}

void UpdateScenario::markInstalled(const std::string& name, const std::string& stamp)
{
    setPellidoSetting(("installed__" + name).c_str(), stamp);
}

RunResult UpdateScenario::see(StartedProgram& program,
                              const std::function<bool(StartedProgram&, HWND)>& whileRunning)
{
    RunResult result;
    HWND log = nullptr;
    bool acted = false;
    // The second callback returns the log's text length, so a growing log gives a new value; it
    // stays empty until the window is found.
    bool atOk = waitWhileProgressing(
        program,
        [&] {
            if (!log)
                log = waitForWindow("Pellido", program.id, 0);
            if (!log || !IsWindowVisible(log))
                return false;
            result.windowShown = true;
            if (whileRunning && !acted)
                acted = whileRunning(program, log);
            // The window is checked again because whileRunning may have closed it.
            return IsWindow(log) && controlText(log, IDCANCEL) == "Ok";
        },
        [&] { return log ? std::to_string(GetWindowTextLengthA(GetDlgItem(log, IDC_LOG_TEXT))) : std::string(); });
    if (atOk) {
        // The text is read before Ok is pressed, since the window goes away with the program.
        result.log = controlText(log, IDC_LOG_TEXT);
        result.exitCode = pressUntilExit(program, log, IDCANCEL);
    } else {
        // Ended by itself, or killed once it stopped making progress (-1).
        result.exitCode = waitForExit(program, 0);
    }
    result.boxes = stopAnsweringMessageBoxes();
    return result;
}

RunResult UpdateScenario::run(const std::string& arguments,
                              const std::function<bool(StartedProgram&, HWND)>& whileRunning)
{
    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram program = startPellido(exe, arguments);
    return see(program, whileRunning);
}

RunResult UpdateScenario::runInteractive(const std::function<void(HWND)>& choose)
{
    startAnsweringMessageBoxes(IDCANCEL, true);
    StartedProgram program = startPellido(exe);
    HWND dialog = waitForWindow("Pellido Program Selection", program.id, 30000);
    // see is not reached here, so this branch must wait for the exit and stop the answering
    // itself. ADD_FAILURE records the failure without returning, which lets a result go back.
    if (!dialog) {
        RunResult failed;
        failed.exitCode = waitForExit(program, 0);
        failed.boxes = stopAnsweringMessageBoxes();
        ADD_FAILURE() << "no selection dialog";
        return failed;
    }
    choose(dialog);
    pressButton(dialog, IDOK);
    return see(program, {});
}

std::vector<WebRequest> UpdateScenario::requestsFor(const std::string& path)
{
    std::vector<WebRequest> matching;
    for (const WebRequest& request : webServerRequests(site()))
        if (request.path == "/" + path)
            matching.push_back(request);
    return matching;
}

std::vector<ZipEntry> toolFiles(const std::string& name, const std::string& version)
{
    return {ZipEntry("tool.exe", name + " program " + version), ZipEntry("readme.txt", name + " " + version)};
}

std::string archiveSha256(const Tool& tool)
{
    // Zips the same files again, so the digest fits the served archive only while buildZip gives
    // equal bytes for equal input.
    return sha256Of(buildZip(tool.files));
}

namespace {

std::string folder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

}  // namespace

// The start menu path is joined without a separator, while folder() results need one added.
std::string startMenuLink(const std::string& name) { return zorvatekStartMenu() + name + ".lnk"; }
std::string startupLink(const std::string& name) { return folder(CSIDL_STARTUP) + "\\" + name + ".lnk"; }
std::string quickLaunchLink(const std::string& name)
{
    return folder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch\\" + name + ".lnk";
}

// Also true for a directory.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

size_t occurrences(const std::string& in, const std::string& text)
{
    size_t count = 0;
    // Moving on by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1))
        ++count;
    return count;
}

std::string lineOf(const std::string& log, const std::string& name)
{
    // A name of 4 characters gets 16 blanks, one of 20 or more gets none. The first match anywhere
    // in the log counts.
    std::string start = name + std::string(name.size() < 20 ? 20 - name.size() : 0, ' ') + " : ";
    size_t at = log.find(start);
    if (at == std::string::npos)
        return "<no line for " + name + ">";
    size_t end = log.find("\r\n", at);
    // The 2 keeps the "\r\n": with at 0, a 23-character start and end 27, 6 characters return, 4
    // of text and the line end.
    return log.substr(at + start.size(), end == std::string::npos ? std::string::npos : end + 2 - at - start.size());
}
