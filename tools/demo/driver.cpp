// The demo's window driver: starts one Pellido run, and for every window it
// shows prints the title and texts, asks the demo script for a screenshot,
// and (in "answer" mode) answers it the way a first-time user would.
//
// Usage: demo_driver.exe answer|watch <shot directory> <program> [arguments]
//        demo_driver.exe trust <certificate.der>
//
// "trust" adds the demo's own certificate authority to this profile's
// CurrentUser "Root" store, as a user installs a root certificate: the
// program's certificate check then accepts the demo's servers in this Wine
// prefix and nowhere else. Exit code 0 when the authority is in the store.
//
// Exit code: the program's own, once it ended with every window answered; 3
// when the program showed an error box (the demo's job has no errors), 4 when
// it stopped making progress (no CPU time and no new window for a minute), 2
// when it could not be started.
//
// A screenshot request is the line "shot <name> <x> <y> <width> <height>" on
// standard output; the script captures that part of the screen and creates
// <shot directory>\<name>.done, for which the driver waits.
#include <windows.h>

#include <climits>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "resource.h"
#include "support/root_store.h"
#include "support/ui_driver.h"

namespace {

bool answering = false;
bool sawError = false;
std::string shotDirectory;
int shotCount = 0;

struct Search {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> visibleWindows(DWORD processId)
{
    Search search = {processId, {}};
    EnumWindows(&collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string fileNameFor(const std::string& title)
{
    char number[8];
    snprintf(number, sizeof number, "%02d-", ++shotCount);
    std::string name = number;
    for (char c : title)
        name += isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(tolower(c)) : '-';
    return name;
}

void screenshot(HWND window, const std::string& title)
{
    Sleep(400);  // let the window paint itself
    RECT rect;
    GetWindowRect(window, &rect);
    std::string name = fileNameFor(title);
    printf("shot %s %ld %ld %ld %ld\n", name.c_str(), rect.left, rect.top, rect.right - rect.left,
           rect.bottom - rect.top);
    fflush(stdout);
    std::string done = shotDirectory + "\\" + name + ".done";
    waitUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
    DeleteFileA(done.c_str());
}

void printIndented(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            printf("    %s\n", line.c_str());
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        printf("    %s\n", line.c_str());
}

// The selection: the first two tools, the second one started at login.
void chooseTools(HWND dialog)
{
    setChecked(dialog, IDC_FIRST_PROGRAM_BOX, true);
    setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3, true);
    setChecked(dialog, IDC_FIRST_PROGRAM_BOX + 4, true);
    for (int row = 0; GetDlgItem(dialog, IDC_FIRST_PROGRAM_BOX + 3 * row); ++row) {
        HWND box = GetDlgItem(dialog, IDC_FIRST_PROGRAM_BOX + 3 * row);
        if (!IsWindowVisible(box))
            break;
        printf("    [%c] %-20s autostart [%c]  quick launch [%c]\n",
               isChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3 * row) ? 'x' : ' ',
               windowText(box).c_str(),
               isChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3 * row + 1) ? 'x' : ' ',
               isChecked(dialog, IDC_FIRST_PROGRAM_BOX + 3 * row + 2) ? 'x' : ' ');
    }
    setChecked(dialog, IDC_LOGIN_CHECK, true);
    printf("    [%c] Check for updates during login\n", isChecked(dialog, IDC_LOGIN_CHECK) ? 'x' : ' ');
}


// Handles a window once; false while it is not ready to be handled (the log
// before its closing line).
bool handle(HWND window)
{
    std::string title = windowText(window);
    if (title == "Pellido") {
        if (controlText(window, IDCANCEL) != "Ok")
            return false;
        printf("window \"Pellido\" (the log):\n");
        printIndented(controlText(window, IDC_LOG_TEXT));
        fflush(stdout);
        screenshot(window, "log");
        if (answering)
            pressButton(window, IDCANCEL);
        return true;
    }
    printf("window \"%s\":\n", title.c_str());
    if (title == "Install Pellido")
        printf("    directory: %s\n", controlText(window, IDC_INSTALL_DIR).c_str());
    else if (title == "Pellido Program Selection" && answering)
        chooseTools(window);
    else
        printIndented(messageBoxText(window));
    if (title == "Pellido Error" || title == "Pellido Fatal Error")
        sawError = true;
    fflush(stdout);
    screenshot(window, title);
    if (!answering)
        return true;
    // OK everywhere; a Retry/Cancel question is cancelled.
    int button = GetDlgItem(window, IDRETRY) ? IDCANCEL : IDOK;
    printf("    -> %s\n", button == IDOK ? "OK" : "Cancel");
    fflush(stdout);
    pressButton(window, button);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "trust")
        return trustRootCertificateFile(argv[2]) ? 0 : 1;
    if (argc < 4) {
        fprintf(stderr, "usage: demo_driver answer|watch <shot directory> <program> [arguments]\n"
                        "       demo_driver trust <certificate.der>\n");
        return 2;
    }
    answering = std::string(argv[1]) == "answer";
    shotDirectory = argv[2];
    std::string commandLine = std::string("\"") + argv[3] + "\"";
    for (int i = 4; i < argc; ++i)
        commandLine += std::string(" ") + argv[i];

    StartedProgram program = startProgram(commandLine);
    if (!program.process) {
        fprintf(stderr, "demo_driver: cannot start %s\n", commandLine.c_str());
        return 2;
    }
    std::set<HWND> handled;
    // A hang is a program that neither computes nor shows anything new for a
    // minute; a slow machine only makes every step slower. In watch mode the
    // user takes their time.
    const int stillForMs = answering ? 60000 : INT_MAX;
    waitWhileProgressing(
        program,
        [&] {
            for (HWND window : visibleWindows(program.id))
                if (!handled.count(window) && handle(window))
                    handled.insert(window);
            return false;  // on until the program ends or stops making progress
        },
        [&] { return std::to_string(handled.size()); }, stillForMs);
    bool hung = WaitForSingleObject(program.process, 0) != WAIT_OBJECT_0;
    if (hung) {
        TerminateProcess(program.process, 4);
        WaitForSingleObject(program.process, 10000);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(program.process, &exitCode);
    CloseHandle(program.process);
    printf("exit code %lu\n", exitCode);
    if (hung) {
        printf("demo_driver: the program made no progress for %d s and was stopped\n", stillForMs / 1000);
        return 4;
    }
    if (sawError) {
        printf("demo_driver: the program reported an error\n");
        return 3;
    }
    return static_cast<int>(exitCode);
}
