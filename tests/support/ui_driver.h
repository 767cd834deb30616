// Drives the program's windows from outside, as a user would: finds a window
// by title, reads its texts, ticks boxes, presses buttons; starts programs and
// collects their exit codes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Polls `condition` every 20 ms until it holds or `timeoutMs` passes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// A visible top-level window with exactly this title, of the given process
// when `processId` is non-zero; null after the timeout.
HWND waitForWindow(const char* title, DWORD processId = 0, int timeoutMs = 10000);

// Whether any top-level window with this title is visible now.
bool windowShown(const char* title, DWORD processId = 0);

std::string windowText(HWND window);
std::string controlText(HWND dialog, int id);

// Texts of all child windows of the classes STATIC (message box texts, labels).
std::vector<std::string> staticTexts(HWND dialog);

// The text a message box shows (its longest static text).
std::string messageBoxText(HWND box);

// Clicks the button `id` of `dialog` itself (BM_CLICK, posted as a click
// arrives), so the button and its dialog act as on a real click. False, with
// nothing pressed, when a user could not click it either: no such button, or
// the button or its dialog hidden or disabled.
bool pressButton(HWND dialog, int id);

// Ticks or clears a check box by clicking it when its state differs (a
// disabled or hidden box is left as it is).
void setChecked(HWND dialog, int id, bool checked);
bool isChecked(HWND dialog, int id);

// A program started by a test. The command line is kept so that a start Wine
// failed can be made again (see processStartFailed).
struct StartedProgram {
    HANDLE process = nullptr;
    DWORD id = 0;
    std::string commandLine;
    int restarts = 0;
};

// The exit code of a process that Wine, on a loaded machine, now and then
// fails to start before any of the program's code runs (STATUS_DLL_INIT_FAILED,
// after about a tenth of a second): such a start may be made again, and the
// waits below make it again, a few times at most, as a user would start the
// program once more. Nothing of the program ran, so nothing is repeated.
constexpr long processStartFailed = static_cast<long>(0xC0000142UL);

// Waits until `condition` holds; false, without waiting longer, once `program`
// ended (a failed start is made again first) or stopped making progress first: for `stillMs` it used hardly any CPU
// time (under a twentieth of that span), no message box of it was answered
// and `signs` (its log text, say) did not change. A loaded machine makes a program slower, not still, so this judges a
// hang where a fixed time would judge the machine. The default outlasts the
// program's own longest wait on a silent server (60 s).
bool waitWhileProgressing(StartedProgram& program, const std::function<bool()>& condition,
                          const std::function<std::string()>& signs = {}, int stillMs = 90000);

// Presses the button `id` of `dialog` until `program` ends: a click that
// arrives while the window is busy may be lost. The program's exit code, or -1
// when it was still there once it stopped making progress (it is then killed).
long pressUntilExit(StartedProgram& program, HWND dialog, int id);

// Starts `commandLine`; the process handle is the caller's to close (waitForExit does).
StartedProgram startProgram(const std::string& commandLine);

// Waits for the program to end (a failed start is made again while time is
// left); its exit code, or -1 after the timeout (the program is then killed).
// Closes the handle.
long waitForExit(StartedProgram& program, int timeoutMs = 30000);

// While started, a background thread answers every message box of this
// process titled "Pellido Error" or "Pellido Fatal Error": an OK box with OK,
// a Retry/Cancel question with `questionAnswer` (IDRETRY or IDCANCEL), pressed
// again while the box stays. Each box is recorded once, as its title, "|", and
// its text. With `anyProcess` it answers the
// boxes of every process on this wineserver (a scenario's started programs).
void startAnsweringMessageBoxes(int questionAnswer = IDCANCEL, bool anyProcess = false);
std::vector<std::string> stopAnsweringMessageBoxes();
