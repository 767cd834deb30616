// The selection dialog as the user meets it: shown by a probe over a catalogue
// file, read, ticked and answered from outside; the entries' flags and
// loginCheck read back from what the probe wrote.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "program/identity.h"
#include "program/run_state.h"
#include "resource.h"
#include "shell/settings.h"
#include "support/accessibility.h"
#include "support/scratch.h"
#include "support/shell_folders.h"
#include "support/ui_driver.h"
#include "ui/message_box.h"
#include "ui/window_look.h"
#include "util/files.h"

namespace {

const char* const title = "Pellido Program Selection";
const int templateRows = 15;

int programBox(int row) { return IDC_FIRST_PROGRAM_BOX + 3 * row; }

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// One tool of a generated catalogue and how it opens.
struct Tool {
    std::string name;
    bool installed, isDefault, autostart, quicklaunch;
};

// Tool i of a catalogue of `count`: every fourth is installed with its
// autostart flag, the next is a default with Quick Launch, the next has both
// shortcut flags but is neither installed nor default, the next has nothing.
std::vector<Tool> generatedTools(int count)
{
    std::vector<Tool> tools;
    for (int i = 0; i < count; ++i) {
        char name[16];
        snprintf(name, sizeof name, "Tool%02d", i + 1);
        int kind = i % 4;
        tools.push_back({name, kind == 0, kind == 1, kind == 0 || kind == 2, kind == 1 || kind == 2});
    }
    return tools;
}

// The rectangle of a control in its dialog's client coordinates.
RECT clientRect(HWND dialog, int id)
{
    RECT rect = {};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

INT_PTR CALLBACK plainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Whether `tooltip` is a tooltip window owned by the dialog; counts them.
struct TooltipCount {
    HWND dialog;
    int tools;
    int windows;
};

BOOL CALLBACK countTooltip(HWND window, LPARAM data)
{
    auto* count = reinterpret_cast<TooltipCount*>(data);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpiA(className, "tooltips_class32") == 0 && GetWindow(window, GW_OWNER) == count->dialog) {
        ++count->windows;
        count->tools += static_cast<int>(SendMessageA(window, TTM_GETTOOLCOUNT, 0, 0));
    }
    return TRUE;
}

// The program the shell starts for web addresses. Wine's classes root is the
// machine's classes key alone (Windows also merges the user's), so the test
// changes the machine's entry and puts the old command back.
const char* const webCommandKey = "Software\\Classes\\http\\shell\\open\\command";

std::string webCommand()
{
    char command[1024] = "";
    DWORD size = sizeof command;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, webCommandKey, nullptr, RRF_RT_REG_SZ, nullptr, command, &size) !=
        ERROR_SUCCESS)
        return std::string();
    return command;
}

void setWebCommand(const std::string& command)
{
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, webCommandKey, nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>(command.size() + 1));
}

class SelectionDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch = makeScratchDir("selection");
        redirectShellFolders(scratch);
        zorvatek = scratch + "Zorvatek\\";
        ensureDirectoryChain(zorvatek.c_str());
        record = scratch + "commands.txt";
        interpreter = buildPath("tests/ui/command_recorder.exe");
        char saved[MAX_PATH] = "";
        hadComspec = GetEnvironmentVariableA("COMSPEC", saved, MAX_PATH) != 0;
        savedComspec = saved;
        SetEnvironmentVariableA("COMSPEC", interpreter.c_str());
        SetEnvironmentVariableA("PELLIDO_RECORD", record.c_str());
    }

    void TearDown() override
    {
        if (probe.process)
            waitForExit(probe, 0);
        for (const std::string& marker : markers)
            deleteSetting(marker.c_str());
        SetEnvironmentVariableA("COMSPEC", hadComspec ? savedComspec.c_str() : nullptr);
        SetEnvironmentVariableA("PELLIDO_RECORD", nullptr);
        if (!savedWebCommand.empty())
            setWebCommand(savedWebCommand);
        restoreShellFolders();
        removeScratch(scratch);
    }

    // Writes a catalogue of `tools` (installed ones get their marker) and
    // starts the probe on it; the dialog, or null.
    HWND open(const std::vector<Tool>& tools, const std::string& directory = "")
    {
        std::string catalogue;
        for (const Tool& tool : tools) {
            // A source is a path on the download host: no blanks in it.
            std::string file = tool.name;
            std::replace(file.begin(), file.end(), ' ', '_');
            catalogue += "name=" + tool.name + "\nsource=Tools/" + file + ".zip\ndestination=" + tool.name +
                         "\ntip=About " + tool.name + "\\nSecond line\n";
            if (tool.isDefault)
                catalogue += "default=Y\n";
            if (tool.autostart)
                catalogue += "autostart=Y\n";
            if (tool.quicklaunch)
                catalogue += "quicklaunch=Y\n";
            if (tool.installed) {
                markers.push_back("installed__" + tool.name);
                writeSetting(markers.back().c_str(), "Mon, 01 Jan 2024 10:00:00 GMT");
            }
        }
        writeFile(scratch + "Pellido.txt", catalogue);
        probe = startProgram(buildPath("tests/ui/selection_probe.exe") + " " + scratch + "Pellido.txt " +
                             (directory.empty() ? zorvatek : directory) + " " + scratch + "result.txt");
        return waitForWindow(title, probe.id);
    }

    // Ends the probe; its exit code (10 + the dialog's result).
    long finish() { return waitForExit(probe); }

    // The probe's entry lines before the dialog and after it, and loginCheck.
    struct Results {
        std::vector<std::string> before, after;
        std::string loginCheck;
    };

    Results results()
    {
        Results seen;
        std::vector<std::string>* into = nullptr;
        for (const std::string& line : lines(readFile(scratch + "result.txt"))) {
            if (line == "before" || line == "after")
                into = line == "before" ? &seen.before : &seen.after;
            else if (line.rfind("loginCheck|", 0) == 0)
                seen.loginCheck = line.substr(11);
            else if (into)
                into->push_back(line);
        }
        return seen;
    }

    std::string scratch, zorvatek, record, interpreter, savedComspec, savedWebCommand;
    bool hadComspec = false;
    std::vector<std::string> markers;
    StartedProgram probe;
};

}  // namespace

TEST_F(SelectionDialog, RowsTicksTooltipsAndLayoutFollowTheCatalogue)
{
    // The template as it stands before any row is removed, from the test's own copy.
    HWND original = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SELECTION), nullptr,
                                       &plainDialog, 0);
    ASSERT_NE(original, nullptr);
    RECT dialogRect;
    GetWindowRect(original, &dialogRect);
    auto screenRect = [&](int id) {
        RECT rect;
        GetWindowRect(GetDlgItem(original, id), &rect);
        return rect;
    };
    int pitch = screenRect(programBox(1)).top - screenRect(programBox(0)).top;
    int aboveClient = GetSystemMetrics(SM_CYSIZE) + GetSystemMetrics(SM_CYFRAME);

    for (int count : {0, 3, 15, 17}) {
        std::vector<Tool> tools = generatedTools(count);
        HWND dialog = open(tools);
        ASSERT_NE(dialog, nullptr) << count;
        int rows = std::min(count, templateRows);

        for (int row = 0; row < templateRows; ++row) {
            for (int box = 0; box < 3; ++box)
                EXPECT_EQ(GetDlgItem(dialog, programBox(row) + box) != nullptr, row < rows) << count << " " << row;
            if (row >= rows)
                continue;
            const Tool& tool = tools[static_cast<size_t>(row)];
            bool ticked = tool.installed || tool.isDefault;
            EXPECT_EQ(controlText(dialog, programBox(row)), tool.name);
            EXPECT_EQ(isChecked(dialog, programBox(row)), ticked) << tool.name;
            EXPECT_EQ(isChecked(dialog, programBox(row) + 1), ticked && tool.autostart) << tool.name;
            EXPECT_EQ(isChecked(dialog, programBox(row) + 2), ticked && tool.quicklaunch) << tool.name;
            // Rows that stay keep their place.
            RECT kept = clientRect(dialog, programBox(row));
            RECT before = screenRect(programBox(row));
            MapWindowPoints(nullptr, original, reinterpret_cast<POINT*>(&before), 2);
            EXPECT_EQ(kept.top, before.top) << tool.name;
        }
        EXPECT_FALSE(isChecked(dialog, IDC_LOGIN_CHECK)) << count;
        TooltipCount tips = {dialog, 0, 0};
        EnumWindows(&countTooltip, reinterpret_cast<LPARAM>(&tips));
        EXPECT_EQ(tips.windows, rows) << count;
        EXPECT_EQ(tips.tools, rows) << count;

        // Everything below the rows moves up by the rows removed, measured from
        // the window rectangle less the caption and top frame.
        int removed = (templateRows - rows) * pitch;
        auto expectedTop = [&](int id) { return screenRect(id).top - dialogRect.top - removed - aboveClient; };
        auto expectedLeft = [&](int id) { return screenRect(id).left - dialogRect.left; };
        for (int id : {IDC_LOGIN_CHECK, IDOK, IDCANCEL, IDC_HELP_BUTTON}) {
            RECT now = clientRect(dialog, id);
            EXPECT_EQ(now.left, expectedLeft(id)) << count << " " << id;
            EXPECT_EQ(now.top, id == IDC_LOGIN_CHECK ? expectedTop(IDC_LOGIN_CHECK) : expectedTop(IDOK))
                << count << " " << id;
            EXPECT_EQ(now.right - now.left, screenRect(id).right - screenRect(id).left) << count << " " << id;
        }
        RECT group = clientRect(dialog, IDC_SELECTION_GROUP);
        RECT groupBefore = screenRect(IDC_SELECTION_GROUP);
        MapWindowPoints(nullptr, original, reinterpret_cast<POINT*>(&groupBefore), 2);
        EXPECT_EQ(group.left, groupBefore.left) << count;
        EXPECT_EQ(group.top, groupBefore.top) << count;
        EXPECT_EQ(group.right - group.left, groupBefore.right - groupBefore.left) << count;
        EXPECT_EQ(group.bottom - group.top, groupBefore.bottom - groupBefore.top - removed) << count;

        // The dialog is shorter by the same height and centred with its final size.
        RECT now;
        GetWindowRect(dialog, &now);
        EXPECT_EQ(now.right - now.left, dialogRect.right - dialogRect.left) << count;
        EXPECT_EQ(now.bottom - now.top, dialogRect.bottom - dialogRect.top - removed) << count;
        POINT centred = centeredPosition(now, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        EXPECT_EQ(now.left, centred.x) << count;
        EXPECT_EQ(now.top, centred.y) << count;

        // A scroll bar beside the rows only when there are more tools than rows.
        EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, IDC_ROW_SCROLL)) != 0, count > templateRows) << count;

        // OK unchanged: ticked rows are selected, shortcut flags as the rows
        // showed them, also for the tools beyond the rows, out of view.
        pressButton(dialog, IDOK);
        EXPECT_EQ(finish(), 11) << count;
        Results seen = results();
        ASSERT_EQ(seen.after.size(), tools.size()) << count;
        for (size_t i = 0; i < tools.size(); ++i) {
            const Tool& tool = tools[i];
            bool ticked = tool.installed || tool.isDefault;
            char expected[64];
            snprintf(expected, sizeof expected, "%s|%d 0 %d %d %d", tool.name.c_str(), ticked,
                     ticked && tool.autostart, ticked && tool.quicklaunch, tool.isDefault);
            EXPECT_EQ(seen.after[i], std::string(expected));
        }
        EXPECT_EQ(seen.loginCheck, "0") << count;
    }
    DestroyWindow(original);
}

// Beyond fifteen tools the rows scroll: the keys of the scroll bar bring the
// last tool into view, its ticks reach its entry, and ticks of tools scrolled
// out of view are kept.
TEST_F(SelectionDialog, TheTwentiethToolIsReachedByScrollingAndTicked)
{
    std::vector<Tool> tools = generatedTools(20);
    HWND dialog = open(tools);
    ASSERT_NE(dialog, nullptr);
    HWND bar = GetDlgItem(dialog, IDC_ROW_SCROLL);
    ASSERT_TRUE(IsWindowVisible(bar));
    setChecked(dialog, programBox(2), true);  // Tool03, then scrolled away
    auto pressKey = [&](int key) { PostMessageA(bar, WM_KEYDOWN, static_cast<WPARAM>(key), 1); };

    pressKey(VK_END);
    ASSERT_TRUE(waitUntil([&] { return controlText(dialog, programBox(templateRows - 1)) == "Tool20"; }));
    EXPECT_EQ(controlText(dialog, programBox(0)), "Tool06");
    EXPECT_EQ(controlText(dialog, programBox(templateRows - 1) + 1), "Start Tool20 at login");
    EXPECT_FALSE(isChecked(dialog, programBox(templateRows - 1)));
    EXPECT_TRUE(isChecked(dialog, programBox(11))) << "Tool17, installed, opens ticked out of view too";
    setChecked(dialog, programBox(templateRows - 1), true);
    setChecked(dialog, programBox(templateRows - 1) + 1, true);
    TooltipCount tips = {dialog, 0, 0};
    EnumWindows(&countTooltip, reinterpret_cast<LPARAM>(&tips));
    EXPECT_EQ(tips.windows, templateRows);

    pressKey(VK_HOME);
    ASSERT_TRUE(waitUntil([&] { return controlText(dialog, programBox(0)) == "Tool01"; }));
    EXPECT_TRUE(isChecked(dialog, programBox(2))) << "Tool03 kept its tick while out of view";
    pressKey(VK_NEXT);  // a page down: the last page, as far as it goes
    ASSERT_TRUE(waitUntil([&] { return controlText(dialog, programBox(0)) == "Tool06"; }));
    EXPECT_TRUE(isChecked(dialog, programBox(templateRows - 1)));

    pressButton(dialog, IDOK);
    EXPECT_EQ(finish(), 11);
    Results seen = results();
    ASSERT_EQ(seen.after.size(), 20u);
    EXPECT_EQ(seen.after[2], "Tool03|1 0 0 0 0");
    EXPECT_EQ(seen.after[19], "Tool20|1 0 1 0 0");
}

// What a screen reader announces, the keyboard's shortcuts and the tab order:
// each row's boxes are named after its tool, the buttons and the login box
// have distinct mnemonics, and Tab runs down the rows to the buttons.
TEST_F(SelectionDialog, ControlsHaveNamesMnemonicsAndATabOrderDownTheLayout)
{
    HWND dialog = open({{"Abacus", true, false, true, false}, {"R&D Tools", false, false, false, false}});
    ASSERT_NE(dialog, nullptr);
    struct {
        int id;
        const char* name;
    } const named[] = {
        {programBox(0), "Abacus"},
        {programBox(0) + 1, "Start Abacus at login"},
        {programBox(0) + 2, "Add Abacus to Quick Launch"},
        {IDC_LOGIN_CHECK, "Check for updates during login"},
        {IDOK, "OK"},
        {IDCANCEL, "Cancel"},
        {IDC_HELP_BUTTON, "Help"},
    };
    for (const auto& n : named)
        EXPECT_EQ(accessibleName(GetDlgItem(dialog, n.id)), n.name) << n.id;
    // A tool's "&" is shown as such, not taken for a shortcut key.
    EXPECT_EQ(controlText(dialog, programBox(1)), "R&&D Tools");
    EXPECT_EQ(mnemonicOf(controlText(dialog, programBox(1))), 0);
    EXPECT_EQ(controlText(dialog, programBox(1) + 2), "Add R&&D Tools to Quick Launch");

    std::string keys;
    for (int id : {IDC_LOGIN_CHECK, IDC_HELP_BUTTON}) {
        char key = mnemonicOf(controlText(dialog, id));
        EXPECT_NE(key, 0) << id;
        EXPECT_EQ(keys.find(key), std::string::npos) << id;
        keys += key;
    }

    std::vector<int> order;
    HWND first = GetDlgItem(dialog, programBox(0));
    HWND item = first;
    do {
        order.push_back(GetDlgCtrlID(item));
        item = GetNextDlgTabItem(dialog, item, FALSE);
    } while (item && item != first && order.size() < 20);
    EXPECT_EQ(order, (std::vector<int>{programBox(0), programBox(0) + 1, programBox(0) + 2, programBox(1),
                                        programBox(1) + 1, programBox(1) + 2, IDC_LOGIN_CHECK, IDOK, IDCANCEL,
                                        IDC_HELP_BUTTON}));
    pressButton(dialog, IDCANCEL);
    EXPECT_EQ(finish(), 10);
}

TEST_F(SelectionDialog, OkWritesTheRowsIntoTheEntries)
{
    HWND dialog = open({{"Alpha", true, false, true, false},
                        {"Beta", false, true, false, true},
                        {"Gamma", false, false, true, true},
                        {"Delta", false, false, false, false}});
    ASSERT_NE(dialog, nullptr);
    setChecked(dialog, programBox(0), false);     // installed Alpha unticked: to be removed
    setChecked(dialog, programBox(1), false);     // default Beta unticked: nothing to do
    setChecked(dialog, programBox(2) + 1, true);  // Gamma's autostart alone
    setChecked(dialog, programBox(3), true);      // Delta to install
    setChecked(dialog, programBox(3) + 2, true);
    setChecked(dialog, IDC_LOGIN_CHECK, true);
    pressButton(dialog, IDOK);
    EXPECT_EQ(finish(), 11);

    Results seen = results();
    EXPECT_EQ(seen.before, (std::vector<std::string>{"Alpha|1 0 1 0 0", "Beta|0 0 0 1 1", "Gamma|0 0 1 1 0",
                                                      "Delta|0 0 0 0 0"}));
    EXPECT_EQ(seen.after, (std::vector<std::string>{"Alpha|1 1 1 0 0", "Beta|0 0 0 1 1", "Gamma|0 0 1 0 0",
                                                     "Delta|1 0 0 1 0"}));
    EXPECT_EQ(seen.loginCheck, "1");
}

TEST_F(SelectionDialog, CancelEscapeAndTheCloseBoxChangeNothing)
{
    struct Case {
        const char* way;
        void (*answer)(HWND dialog);
    } cases[] = {
        {"Cancel", [](HWND dialog) { pressButton(dialog, IDCANCEL); }},
        {"Escape", [](HWND dialog) { PostMessageA(GetDlgItem(dialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"close box", [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        HWND dialog = open({{"Alpha", true, false, true, false}, {"Beta", false, false, false, false}});
        ASSERT_NE(dialog, nullptr) << c.way;
        setChecked(dialog, programBox(0), false);
        setChecked(dialog, programBox(1), true);
        setChecked(dialog, IDC_LOGIN_CHECK, true);
        c.answer(dialog);
        EXPECT_EQ(finish(), 10) << c.way;
        Results seen = results();
        EXPECT_EQ(seen.after, seen.before) << c.way;
        EXPECT_EQ(seen.before.size(), 2u) << c.way;
        EXPECT_EQ(seen.loginCheck, "0") << c.way;
    }
}

TEST_F(SelectionDialog, LoginBoxOpensAsTheLoginShortcutStands)
{
    std::string shortcut = scratch + "Startup\\Pellido Check for updates.lnk";
    for (bool exists : {true, false}) {
        if (exists) {
            ensureParentDirectory(shortcut.c_str());
            writeFile(shortcut, "L");
        } else {
            DeleteFileA(shortcut.c_str());
        }
        HWND dialog = open({{"Alpha", false, false, false, false}});
        ASSERT_NE(dialog, nullptr) << exists;
        EXPECT_EQ(isChecked(dialog, IDC_LOGIN_CHECK), exists);
        pressButton(dialog, IDOK);
        EXPECT_EQ(finish(), 11);
        EXPECT_EQ(results().loginCheck, exists ? "1" : "0");
    }
}

// Help hands the page's address to the shell, which starts the user's
// browser (here the recorder) shown; the command interpreter (also the
// recorder, through COMSPEC) is never started, and nothing is written beside
// the program, also where nothing could be.
TEST_F(SelectionDialog, HelpOpensThePageThroughTheShellEachTime)
{
    std::string blocked = scratch + "file.txt\\";
    writeFile(scratch + "file.txt", "not a directory");
    savedWebCommand = webCommand();
    ASSERT_FALSE(savedWebCommand.empty());
    setWebCommand("\"" + interpreter + "\" \"%1\"");
    struct Case {
        const char* label;
        bool withInterpreter;
        std::string installDir;
    } cases[] = {
        {"as installed", true, scratch + "R&D(1)\\"},
        {"no COMSPEC", false, ""},
        {"directory refuses files", true, blocked},
    };
    std::string opened = "\"" + interpreter + "\" \"http://" + std::string(updaterHost) + "/Pellido\"|shown";
    for (const Case& c : cases) {
        DeleteFileA(record.c_str());
        SetEnvironmentVariableA("COMSPEC", c.withInterpreter ? interpreter.c_str() : nullptr);
        std::string directory = c.installDir.empty() ? zorvatek : c.installDir;
        if (directory != blocked)
            ensureDirectoryChain(directory.c_str());
        HWND dialog = open({{"Alpha", false, false, false, false}}, directory);
        ASSERT_NE(dialog, nullptr) << c.label;
        for (size_t press = 1; press <= 2; ++press) {
            pressButton(dialog, IDC_HELP_BUTTON);
            ASSERT_TRUE(waitUntil([&] { return lines(readFile(record)).size() == press; })) << c.label;
            EXPECT_EQ(lines(readFile(record)).back(), opened) << c.label;
            EXPECT_TRUE(windowShown(title, probe.id)) << c.label;
        }
        EXPECT_FALSE(windowShown("Pellido Error", probe.id)) << c.label;
        pressButton(dialog, IDCANCEL);
        EXPECT_EQ(finish(), 10) << c.label;
        EXPECT_FALSE(fileExists((directory + "Pellido_x64.url").c_str())) << c.label;
        EXPECT_EQ(lines(readFile(record)).size(), 2u) << c.label << ": nothing else was started";
    }
}
