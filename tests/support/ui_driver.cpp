// Win32 UI driver for tests.
#include "support/ui_driver.h"

#include <vector>

// Time is counted in sleeps, not read from a clock, so a slow condition stretches the wait. The
// condition is tested before the limit: a timeout of 0 still gets one test, and 50 gives tests at
// 0, 20, 40 and 60.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0;; waited += 20) {
        if (condition())
            return true;
        if (waited >= timeoutMs)
            return false;
        Sleep(20);
    }
}

namespace {

struct WindowSearch {
    const char* title;
    DWORD processId;
    HWND found;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration with the first match.
// Visibility and owner are checked first, so that only windows still in question are sent messages
// for their text.
BOOL CALLBACK matchWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (!IsWindowVisible(window) || (search->processId && owner != search->processId))
        return TRUE;
    if (windowText(window) != search->title)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND findWindow(const char* title, DWORD processId)
{
    WindowSearch search = {title, processId, nullptr};
    EnumWindows(&matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK collectStatic(HWND child, LPARAM data)
{
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0)
        reinterpret_cast<std::vector<std::string>*>(data)->push_back(windowText(child));
    return TRUE;
}

}  // namespace

HWND waitForWindow(const char* title, DWORD processId, int timeoutMs)
{
    HWND found = nullptr;
    waitUntil([&] { return (found = findWindow(title, processId)) != nullptr; }, timeoutMs);
    return found;
}

bool windowShown(const char* title, DWORD processId)
{
    return findWindow(title, processId) != nullptr;
}

std::string windowText(HWND window)
{
    // WM_GETTEXT reads other processes' controls too, unlike GetWindowText.
    LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    // The extra character leaves room for the terminator that WM_GETTEXT writes. Its result does
    // not count that terminator, so the resize below drops it, and also shortens the text if it
    // shrank between the two messages.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    LRESULT copied = SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(copied));
    return text;
}

std::string controlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? windowText(control) : std::string();
}

std::vector<std::string> staticTexts(HWND dialog)
{
    std::vector<std::string> texts;
    EnumChildWindows(dialog, &collectStatic, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

std::string messageBoxText(HWND box)
{
    std::string longest;
    for (const std::string& text : staticTexts(box))
        if (text.size() > longest.size())
            longest = text;
    return longest;
}

namespace {

// The button as a user could click it now, or null.
HWND clickableButton(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    bool usable = button && IsWindowVisible(button) && IsWindowEnabled(button) && IsWindowEnabled(dialog);
    return usable ? button : nullptr;
}

}  // namespace

// The click is posted, so the call returns before the button handles it and a click that opens a
// modal box does not block the test. True means only that the click was queued.
bool pressButton(HWND dialog, int id)
{
    HWND button = clickableButton(dialog, id);
    return button && PostMessageA(button, BM_CLICK, 0, 0);
}

// A missing control reads as unchecked: a message to a null window returns 0, which is not
// BST_CHECKED.
bool isChecked(HWND dialog, int id)
{
    return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setChecked(HWND dialog, int id, bool checked)
{
    HWND box = clickableButton(dialog, id);
    // BM_CLICK toggles the box, hence the comparison first. It is sent rather than posted, so the
    // click has been handled when this returns.
    if (box && isChecked(dialog, id) != checked)
        SendMessageA(box, BM_CLICK, 0, 0);
}

StartedProgram startProgram(const std::string& commandLine)
{
    // CreateProcessA takes a writable, terminated buffer, so the text is copied out of the const
    // string. If the start fails, `process` stays null and `id` 0, which the waiting functions
    // test for.
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    StartedProgram program;
    program.commandLine = commandLine;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
        CloseHandle(info.hThread);
        program.process = info.hProcess;
        program.id = info.dwProcessId;
    }
    return program;
}

namespace {

// Starts the program again when its last start failed before any of its code
// ran; true when it runs again.
bool startedAgain(StartedProgram& program)
{
    const int mostRestarts = 3;
    DWORD code = 0;
    // The zero wait only asks whether the process has ended, and the exit code counts only after
    // that. Any other exit code, even a failing one, is the program's own result and is left for
    // waitForExit to report.
    if (!program.process || program.restarts >= mostRestarts || program.commandLine.empty() ||
        WaitForSingleObject(program.process, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(program.process, &code) ||
        static_cast<long>(code) != processStartFailed)
        return false;
    StartedProgram again = startProgram(program.commandLine);
    if (!again.process)
        return false;
    CloseHandle(program.process);
    // startProgram returns a count of 0, so the old count is carried over; otherwise the limit of
    // three would never be reached. The assignment below also replaces the handle and the process
    // id, so callers must not keep copies of either.
    again.restarts = program.restarts + 1;
    program = again;
    return true;
}

}  // namespace

long waitForExit(StartedProgram& program, int timeoutMs)
{
    if (!program.process)
        return -1;
    long result = -1;
    ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    DWORD waited = WaitForSingleObject(program.process, static_cast<DWORD>(timeoutMs));
    // With a timeout of 0 the clock test fails at once, so a failed start is then reported by its
    // exit code instead of being made again.
    while (waited == WAIT_OBJECT_0 && GetTickCount64() < until && startedAgain(program))
        waited = WaitForSingleObject(program.process, static_cast<DWORD>(until - GetTickCount64()));
    if (waited == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(program.process, &code);
        result = static_cast<long>(code);
    } else {
        // The 99 is seen only by others that watch the process; the caller still gets -1.
        TerminateProcess(program.process, 99);
    }
    CloseHandle(program.process);
    // Clearing the handle makes a second call return -1 instead of using a closed handle.
    program.process = nullptr;
    return result;
}

namespace {

// The process's CPU time so far, in 100 ns units; 0 when it cannot be read.
ULONGLONG cpuTime(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return value(kernel) + value(user);
}

// Every message box answered so far, for the progress checks.
volatile LONG boxesAnswered = 0;

LONG answeredSoFar()
{
    // Exchanging 0 for 0 changes nothing and serves as an atomic read of a counter that the
    // answering thread increments.
    return InterlockedCompareExchange(&boxesAnswered, 0, 0);
}

}  // namespace

bool waitWhileProgressing(StartedProgram& program, const std::function<bool()>& condition,
                          const std::function<std::string()>& signs, int stillMs)
{
    // A program that waits still uses a little CPU time now and then (a caret
    // blinks in its log): it makes progress only while it uses more than a
    // twentieth of the time that passes.
    const ULONGLONG still = static_cast<ULONGLONG>(stillMs);
    // These four values describe the last moment of progress. Any one sign renews all of them, so
    // CPU time is measured from that moment and not from the start of the call.
    ULONGLONG since = GetTickCount64();
    ULONGLONG cpuSince = program.process ? cpuTime(program.process) : 0;
    LONG lastBoxes = answeredSoFar();
    std::string lastSigns = signs ? signs() : std::string();
    for (;;) {
        // The condition is tested before the exit, so a condition that already holds counts even
        // when the program has just ended.
        if (condition())
            return true;
        if (startedAgain(program)) {
            since = GetTickCount64();
            // The new process starts with no CPU time used, so the old process's figure must not
            // be subtracted from it.
            cpuSince = 0;
            continue;
        }
        if (!program.process || WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0)
            return false;
        ULONGLONG now = GetTickCount64();
        // 100 ns units divided by 10000 give milliseconds. With `stillMs` at 90000, more than 4500
        // ms of CPU time since the last progress counts as new progress.
        ULONGLONG cpuMs = (cpuTime(program.process) - cpuSince) / 10000;
        LONG boxes = answeredSoFar();
        std::string nowSigns = signs ? signs() : std::string();
        if (boxes != lastBoxes || nowSigns != lastSigns || cpuMs * 20 > still) {
            since = now;
            cpuSince = cpuTime(program.process);
            lastBoxes = boxes;
            lastSigns = nowSigns;
        } else if (now - since > still) {
            return false;
        }
        Sleep(20);
    }
}

long pressUntilExit(StartedProgram& program, HWND dialog, int id)
{
    // Zero lets the first press go out at once. The time is renewed only when a press was queued,
    // so a disabled button is tried again on each poll, while a queued click gets a second to take
    // effect.
    ULONGLONG pressed = 0;
    // Returns once the program has ended, or once it stopped making progress.
    waitWhileProgressing(program, [&] {
        if (GetTickCount64() - pressed > 1000 && pressButton(dialog, id))
            pressed = GetTickCount64();
        return false;
    });
    return waitForExit(program, 0);
}

namespace {

HANDLE answerThread = nullptr;
volatile LONG answerStop = 0;
int answerForQuestions = IDCANCEL;
bool answerAnyProcess = false;
CRITICAL_SECTION answeredLock;
std::vector<std::string> answered;

// A box is pressed again when it is still there this long after a press: a
// click that arrives while the box is still being set up can be lost.
const ULONGLONG pressAgainMs = 500;

// Runs on the answering thread for each top-level window. It returns TRUE on every path, so one
// round can answer several boxes.
BOOL CALLBACK answerBox(HWND window, LPARAM)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if ((!answerAnyProcess && owner != GetCurrentProcessId()) || !IsWindowVisible(window))
        return TRUE;
    std::string title = windowText(window);
    if (title != "Pellido Error" && title != "Pellido Fatal Error")
        return TRUE;
    // The tick of the last press, kept on the window (never 0 once pressed).
    auto pressedAt = reinterpret_cast<ULONGLONG>(GetPropA(window, "pellido-test-pressed"));
    ULONGLONG now = GetTickCount64() | 1;
    if (pressedAt && now - pressedAt < pressAgainMs)
        return TRUE;  // pressed a moment ago, still closing
    // The Retry button tells a question from a plain notice, which has only OK.
    bool question = GetDlgItem(window, IDRETRY) != nullptr;
    // The text is read before the press, because the box may be gone afterwards. A box pressed
    // again skips this, as it was recorded at its first press.
    std::string text = pressedAt ? std::string() : messageBoxText(window);
    if (!pressButton(window, question ? answerForQuestions : IDOK))
        return TRUE;  // not clickable yet: the next round tries again
    SetPropA(window, "pellido-test-pressed", reinterpret_cast<HANDLE>(now));
    if (!pressedAt) {
        EnterCriticalSection(&answeredLock);
        answered.push_back(title + "|" + text);
        LeaveCriticalSection(&answeredLock);
        InterlockedIncrement(&boxesAnswered);
    }
    return TRUE;
}

DWORD WINAPI answerLoop(void*)
{
    while (!InterlockedCompareExchange(&answerStop, 0, 0)) {
        EnumWindows(&answerBox, 0);
        Sleep(5);  // a box waits for its answer; a fuzzed catalogue can make hundreds
    }
    return 0;
}

}  // namespace

void startAnsweringMessageBoxes(int questionAnswer, bool anyProcess)
{
    // The lock is set up once and kept for later starts; initialising it again would break a lock
    // already in use.
    static bool initialised = false;
    if (!initialised) {
        InitializeCriticalSection(&answeredLock);
        initialised = true;
    }
    // The list and both settings are written without the lock, which relies on no answering thread
    // running yet. They have to be set before CreateThread.
    answered.clear();
    answerForQuestions = questionAnswer;
    answerAnyProcess = anyProcess;
    InterlockedExchange(&answerStop, 0);
    answerThread = CreateThread(nullptr, 0, &answerLoop, nullptr, 0, nullptr);
}

std::vector<std::string> stopAnsweringMessageBoxes()
{
    InterlockedExchange(&answerStop, 1);
    if (answerThread) {
        // Joining lets a round in progress finish, so no box is pressed or recorded after this.
        // The list itself stays until the next start clears it.
        WaitForSingleObject(answerThread, INFINITE);
        CloseHandle(answerThread);
        answerThread = nullptr;
    }
    EnterCriticalSection(&answeredLock);
    std::vector<std::string> result = answered;
    LeaveCriticalSection(&answeredLock);
    return result;
}
