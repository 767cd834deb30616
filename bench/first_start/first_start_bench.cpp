// Times a first start under Wine as a user waits for it: from starting the
// program to the moment its first question is on the screen. The contenders,
// in turns: Pellido_x64.exe from a download folder until the installation
// directory dialog shows (and, with --selection, until the program selection
// shows after OK), and a bare program that only shows a message box, which is
// what Wine needs to start any program and put up a window.
// Usage: first_start_bench.exe PELLIDO_EXE BARE_EXE ROUNDS [--selection]
// Prints one line per timing: "<contender> <seconds>".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const settingsKey = "Software\\Ondravel\\Pellido";

struct Search {
    const char* title;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char title[256] = "";
    if (owner == search->processId && IsWindowVisible(window) &&
        SendMessageA(window, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title)) >= 0 &&
        strcmp(title, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Polls every millisecond; null after 30 s.
HWND waitForWindow(const char* title, DWORD processId)
{
    // Thirty seconds by the clock: a first start in a freshly copied prefix
    // (the warm-up) can take several, and Sleep(1) may return much sooner.
    for (ULONGLONG until = GetTickCount64() + 30000; GetTickCount64() < until;) {
        Search search = {title, processId, nullptr};
        EnumWindows(&matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(1);
    }
    return nullptr;
}

double seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Starts `commandLine`, waits for the window `title` and answers it with
// `button`; for `then` (when given) waits next and answers it with `thenButton`.
// Returns the seconds from the start to the last awaited window, or -1.
double timedStart(const std::string& commandLine, const char* title, int button, const char* then,
                  int thenButton)
{
    std::string command = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER start, shown;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    HWND window = waitForWindow(title, process.dwProcessId);
    QueryPerformanceCounter(&shown);
    if (window && then) {
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        window = waitForWindow(then, process.dwProcessId);
        QueryPerformanceCounter(&shown);
        button = thenButton;
    }
    if (window)
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return window ? seconds(start, shown) : -1;
}

// Makes the profile a clean one again after a start that installed the program.
void forgetInstallation()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, settingsKey);
    char programs[MAX_PATH] = "";
    std::string command = "cmd /c rmdir /s /q \"C:\\Program Files\\Zorvatek\"";
    GetEnvironmentVariableA("APPDATA", programs, MAX_PATH);
    command += std::string(" & rmdir /s /q \"") + programs + "\\Microsoft\\Windows\\Start Menu\\Programs\\Zorvatek\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: first_start_bench PELLIDO_EXE BARE_EXE ROUNDS [--selection]\n");
        return 2;
    }
    std::string pellido = std::string("\"") + argv[1] + "\"";
    std::string bare = std::string("\"") + argv[2] + "\"";
    int rounds = atoi(argv[3]);
    bool selection = argc > 4 && strcmp(argv[4], "--selection") == 0;

    // A warm-up of each, then the rounds in turning order.
    for (int round = -1; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            bool pellidoTurn = (turn + (round > 0 ? round : 0)) % 2 == 0;
            double time;
            if (pellidoTurn) {
                RegDeleteTreeA(HKEY_CURRENT_USER, settingsKey);
                time = selection ? timedStart(pellido, "Install Pellido", IDOK, "Pellido Program Selection", IDCANCEL)
                                 : timedStart(pellido, "Install Pellido", IDCANCEL, nullptr, 0);
                if (selection)
                    forgetInstallation();
            } else {
                time = timedStart(bare, "Bare program", IDOK, nullptr, 0);
            }
            if (time < 0) {
                fprintf(stderr, "%s: its window never showed\n", pellidoTurn ? "pellido" : "bare");
                return 1;
            }
            if (round >= 0)
                printf("%s %.4f\n", pellidoTurn ? "pellido" : "bare", time);
        }
    }
    return 0;
}
