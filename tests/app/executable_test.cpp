// The built Pellido_x64.exe as Windows sees it: PE32+ GUI program importing
// only known system DLLs, with the dialogs, icons, version and manifest it ships.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "program/identity.h"
#include "resource.h"
#include "support/scratch.h"

namespace {

// Every test reads the program through this one path, either as raw bytes, as a resource module or
// through the shell and version functions, so the tests all judge the same built file.
std::string productPath() { return buildPath("Pellido_x64.exe"); }

// The DLL names of the import table, read from the file itself.
std::vector<std::string> importedDlls(const std::string& image)
{
    // The image is the file as it lies on disk, not as the loader maps it, so the addresses in its
    // headers cannot be used as offsets until toOffset has translated them. Only the ordinary
    // import directory is walked: a DLL that is delay-loaded or loaded at run time does not appear
    // in the result.
    std::vector<std::string> names;
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + dos->e_lfanew);
    auto* sections = IMAGE_FIRST_SECTION(nt);
    // Translates a relative virtual address into a file offset through the section that holds it.
    // With a section at VirtualAddress 0x2000 whose data starts at PointerToRawData 0x600, the
    // address 0x2010 becomes 0x2010 - 0x2000 + 0x600 = 0x610.
    auto toOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    };
    DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + toOffset(importRva));
    // The import table carries no count; a descriptor filled with zeros ends it, so a Name of 0
    // stops the loop.
    for (; entry->Name; ++entry) {
        std::string name = image.data() + toOffset(entry->Name);
        // Import names keep whatever case the linker's libraries gave them, while the list they
        // are compared with is in capitals.
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        names.push_back(name);
    }
    return names;
}

// One dialog control as its template describes it.
struct Control {
    // -1 for controls the program never addresses, such as headings and icons.
    int id;
    std::string className, text;
    DWORD style;
    short x, y, cx, cy;
};

// The parts of a dialog template the tests compare. Positions and sizes are in dialog units, not
// pixels, and the controls stand in template order, which is also their tab order. The font and
// point size stay empty and 0 when the style has no DS_SETFONT. All texts are copies, so the value
// outlives the module it was read from.
struct Dialog {
    DWORD style;
    short cx, cy;
    std::string caption, font;
    WORD pointSize;
    std::vector<Control> controls;
};

// A cursor over a dialog template, whose fields have variable length and can only be found by
// reading everything before them. Each read moves `at` past what it took, so the calls must follow
// the template's layout exactly. Values are copied with memcpy because a DWORD may lie on a mere
// WORD boundary. align() rounds the address up to a multiple of four: 0x1006 becomes 0x1008, and
// 0x1008 stays.
struct TemplateReader {
    const BYTE* at;
    WORD word() { WORD w; memcpy(&w, at, 2); at += 2; return w; }
    DWORD dword() { DWORD d; memcpy(&d, at, 4); at += 4; return d; }
    short number() { return static_cast<short>(word()); }
    void align() { at = reinterpret_cast<const BYTE*>((reinterpret_cast<uintptr_t>(at) + 3) & ~uintptr_t(3)); }
    std::string wide()
    {
        // Keeps the low byte of each UTF-16 unit, which is enough for the ASCII texts compared
        // here. The ending null is consumed too, leaving the cursor on the next field.
        std::string text;
        for (WORD c = word(); c; c = word())
            text += static_cast<char>(c);
        return text;
    }
    // A class or text that may be an ordinal instead of a string.
    std::string nameOrOrdinal()
    {
        // Looks at the first word without moving, because for a string it is already the first
        // character and wide() must still read it. An absent menu, class or text is a single zero
        // word, which wide() takes as an empty string.
        WORD first;
        memcpy(&first, at, 2);
        if (first != 0xFFFF)
            return wide();
        // Steps over the 0xFFFF marker; the ordinal is the word after it. The predefined window
        // classes get their names, any other ordinal its number: an icon control showing resource
        // 110 reads as "#110".
        word();
        switch (WORD ordinal = word()) {
        case 0x80: return "BUTTON";
        case 0x81: return "EDIT";
        case 0x82: return "STATIC";
        default: return "#" + std::to_string(ordinal);
        }
    }
};

// Reads a dialog template in either of its two forms, the classic DIALOG or the extended DIALOGEX.
// They hold much the same fields in different order and width, so each branch on `extended` must
// consume exactly its own form's bytes, or everything after it is misread.
Dialog readDialog(HMODULE module, int id)
{
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
    TemplateReader r = {static_cast<const BYTE*>(LockResource(LoadResource(module, found)))};
    Dialog d = {};
    // An extended template starts with a version word and then the signature 0xFFFF; in a classic
    // one the same word is the upper half of the style.
    bool extended = reinterpret_cast<const WORD*>(r.at)[1] == 0xFFFF;
    if (extended) {
        r.dword();  // version and signature
        r.dword();  // help id
        r.dword();  // extended style
        d.style = r.dword();
    } else {
        d.style = r.dword();
        r.dword();  // extended style
    }
    WORD count = r.word();
    // The dialog's own position is read only to get past it.
    r.number(), r.number();
    d.cx = r.number();
    d.cy = r.number();
    r.nameOrOrdinal();  // menu
    r.nameOrOrdinal();  // class
    d.caption = r.wide();
    // The font fields exist in the template only when this bit is set. DS_SHELLFONT includes it.
    if (d.style & DS_SETFONT) {
        d.pointSize = r.word();
        if (extended)
            r.word(), r.word();  // weight, italic and charset
        d.font = r.wide();
    }
    for (WORD i = 0; i < count; ++i) {
        // Each control starts on a DWORD boundary, while the texts before it may end on any WORD.
        r.align();
        Control c = {};
        if (extended) {
            // Help id and extended style come before the style here; the classic form has the
            // style first and no help id.
            r.dword(), r.dword();
            c.style = r.dword();
        } else {
            c.style = r.dword();
            r.dword();
        }
        c.x = r.number(), c.y = r.number(), c.cx = r.number(), c.cy = r.number();
        // The id is 32 bits wide in the extended form and 16 in the classic one. Going through
        // short extends the sign, so 0xFFFF becomes -1 and both forms give the same id for an
        // unnamed control.
        c.id = extended ? static_cast<int>(r.dword()) : static_cast<short>(r.word());
        c.className = r.nameOrOrdinal();
        c.text = r.nameOrOrdinal();
        // The size in bytes of the control's creation data, which is skipped to reach the next
        // control.
        WORD extra = r.word();
        r.at += extra;
        d.controls.push_back(c);
    }
    return d;
}

// The product mapped as data for as long as a test reads its resources: none of its code runs and
// its imports are not resolved. Pointers from LockResource point into this mapping and end with
// it.
struct ResourceModule {
    HMODULE module;
    ResourceModule() : module(LoadLibraryExA(productPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ResourceModule() { FreeLibrary(module); }
};

// Appends each icon group's id to the vector whose address came through `ids`. A group named by a
// string is recorded as -1, so it makes the comparison with the expected ids fail instead of
// passing unnoticed.
BOOL CALLBACK collectIconGroup(HMODULE, LPCSTR, LPSTR name, LONG_PTR ids)
{
    reinterpret_cast<std::vector<int>*>(ids)->push_back(IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : -1);
    return TRUE;
}

}  // namespace

TEST(Executable, IsA64BitGuiProgramImportingOnlySystemDlls)
{
    std::string image = readFile(productPath());
    // Stops here for an absent or truncated file, before the header offsets are followed.
    ASSERT_GT(image.size(), 4096u);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
        image.data() + reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data())->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // Tells PE32+ from PE32. importedDlls finds the data directory by the 64-bit layout, so its
    // result means something only when this holds.
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    // Only the system's known DLLs, which Windows loads from its own directory
    // whatever lies beside the program: any other import would first be
    // looked for in the folder the program was started from, a downloads
    // folder where a web page may have saved a DLL of that name.
    const std::vector<std::string> system = {
        "KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "ADVAPI32.DLL", "SHELL32.DLL", "OLE32.DLL",
        "OLEAUT32.DLL", "COMDLG32.DLL", "MSVCRT.DLL"};
    std::vector<std::string> imports = importedDlls(image);
    // Without this an empty list would pass the loop below without checking anything.
    EXPECT_FALSE(imports.empty());
    for (const std::string& dll : imports)
        EXPECT_NE(std::find(system.begin(), system.end(), dll), system.end()) << dll << " is not a known DLL";
}

TEST(Executable, ShipsItsIconsInOrderItsVersionAndAnAsInvokerManifest)
{
    ResourceModule product;
    ASSERT_NE(product.module, nullptr);
    std::vector<int> icons;
    EnumResourceNamesA(product.module, MAKEINTRESOURCEA(14), &collectIconGroup,  // RT_GROUP_ICON
                       reinterpret_cast<LONG_PTR>(&icons));
    // The order counts as well as the set: Explorer shows the first group as the program's icon.
    EXPECT_EQ(icons, (std::vector<int>{IDI_PROGRAM, IDI_UNINSTALL, IDI_UPDATE}));
    // With index -1 and no arrays the shell only returns how many icons it finds in the file.
    EXPECT_EQ(ExtractIconExA(productPath().c_str(), -1, nullptr, nullptr, 0), 3u);

    HRSRC manifest = FindResourceA(product.module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(manifest, nullptr);
    // The resource has no terminating null, so its size has to come from the resource directory.
    std::string text(static_cast<const char*>(LockResource(LoadResource(product.module, manifest))),
                     SizeofResource(product.module, manifest));
    // The program runs with the rights of whoever starts it and asks for no elevation.
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    // Drawn by the current common controls, at the screen's own DPI.
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(text.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);

    // Each icon holds the sizes a screen of 100 % to 300 % asks for.
    for (int icon : icons) {
        HRSRC group = FindResourceA(product.module, MAKEINTRESOURCEA(icon), MAKEINTRESOURCEA(14));
        ASSERT_NE(group, nullptr) << icon;
        const BYTE* directory = static_cast<const BYTE*>(LockResource(LoadResource(product.module, group)));
        // A group starts with a 6-byte header whose last two bytes are the count, low byte first;
        // entries of 14 bytes follow, each beginning with the image's width in one byte.
        int count = directory[4] | directory[5] << 8;
        std::vector<int> sizes;
        for (int i = 0; i < count; ++i)
            sizes.push_back(directory[6 + 14 * i] ? directory[6 + 14 * i] : 256);  // 0 stands for 256
        // The order inside the group is free, but a size that occurs twice fails the comparison.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256})) << icon;
    }

    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeA(productPath().c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoA(productPath().c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The pointer handed back lies inside `info`, which must live as long as `fixed` is used.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(3, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 2));
}

TEST(Executable, LogDialogTemplate)
{
    ResourceModule product;
    Dialog d = readDialog(product.module, IDD_PROGRESS);
    // Compared as a whole, so an added style bit fails as much as a lost one.
    EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT));
    EXPECT_EQ(d.caption, "Pellido");
    EXPECT_EQ(d.font, "MS Shell Dlg 2");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.cx, 359);
    EXPECT_EQ(d.cy, 247);
    ASSERT_EQ(d.controls.size(), 2u);
    const Control& log = d.controls[0];
    EXPECT_EQ(log.id, IDC_LOG_TEXT);
    EXPECT_EQ(log.className, "EDIT");
    EXPECT_EQ(log.style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                            WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN |
                                            ES_READONLY));
    // The log leaves the same margin on both sides: 7 on the left, and 359 - (7 + 345) = 7 on the
    // right.
    EXPECT_EQ((std::vector<short>{log.x, log.y, log.cx, log.cy}), (std::vector<short>{7, 7, 345, 202}));
    const Control& button = d.controls[1];
    EXPECT_EQ(button.id, IDCANCEL);
    EXPECT_EQ(button.text, "Cancel");
    EXPECT_EQ(button.style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON));
    EXPECT_EQ((std::vector<short>{button.x, button.y, button.cx, button.cy}), (std::vector<short>{154, 226, 50, 14}));
}

TEST(Executable, SelectionDialogTemplateHasFifteenRowsInTabOrder)
{
    ResourceModule product;
    Dialog d = readDialog(product.module, IDD_SELECTION);
    EXPECT_EQ(d.caption, "Pellido Program Selection");
    EXPECT_EQ(d.font, "MS Shell Dlg 2");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.style & DS_SHELLFONT, static_cast<DWORD>(DS_SHELLFONT));
    EXPECT_EQ(d.cx, 185);
    EXPECT_EQ(d.cy, 290);
    // Four headings, fifteen rows of three boxes, and five controls below them. The comparison at
    // the end indexes `controls` by the expected list, so a different count must stop the test
    // here.
    ASSERT_EQ(d.controls.size(), 4u + 45u + 5u);
    const DWORD child = WS_CHILD | WS_VISIBLE;
    struct Expected {
        int id;
        const char* text;
        DWORD style;
        short x, y, cx, cy;
    } head[] = {
        {IDC_SELECTION_GROUP, "Select which programs to install or update", child | BS_GROUPBOX, 7, 5, 171, 239},
        {-1, "Program:", child | SS_LEFT | WS_GROUP, 18, 19, 71, 8},
        {-1, "Autostart", child | SS_LEFT | WS_GROUP, 96, 19, 32, 8},
        {-1, "Quick Launch", child | SS_LEFT | WS_GROUP, 130, 19, 47, 8},
    };
    std::vector<Expected> expected(std::begin(head), std::end(head));
    // Each row has three consecutive ids and lies 14 units below the one before. Row 0 has ids
    // 1001 to 1003 at y 32; row 14 has 1043 to 1045 at y 228 and ends at 238, where the scroll bar
    // ends too (31 + 207).
    for (short i = 0; i < 15; ++i) {
        short y = static_cast<short>(32 + 14 * i);
        expected.push_back({1001 + 3 * i, "App", child | BS_AUTOCHECKBOX | WS_TABSTOP, 19, y, 76, 10});
        expected.push_back({1002 + 3 * i, "", child | BS_AUTOCHECKBOX | WS_TABSTOP, 107, y, 10, 10});
        expected.push_back({1003 + 3 * i, "", child | BS_AUTOCHECKBOX | WS_TABSTOP, 145, y, 10, 10});
    }
    // Below the rows, in the order of the layout: the scroll bar (shown only
    // beyond fifteen tools), the login box, the buttons.
    const Expected tail[] = {
        {IDC_ROW_SCROLL, "", WS_CHILD | SBS_VERT | WS_TABSTOP, 165, 31, 9, 207},
        {IDC_LOGIN_CHECK, "Check for updates during &login", child | BS_AUTOCHECKBOX | WS_TABSTOP, 7, 252, 162, 10},
        {IDOK, "OK", child | BS_DEFPUSHBUTTON | WS_TABSTOP, 9, 269, 50, 14},
        {IDCANCEL, "Cancel", child | BS_PUSHBUTTON | WS_TABSTOP, 67, 269, 50, 14},
        {IDC_HELP_BUTTON, "&Help", child | BS_PUSHBUTTON | WS_TABSTOP, 125, 269, 50, 14},
    };
    expected.insert(expected.end(), std::begin(tail), std::end(tail));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& c = d.controls[i];
        const Expected& e = expected[i];
        EXPECT_EQ(c.id, e.id) << i;
        EXPECT_EQ(c.text, e.text) << i;
        EXPECT_EQ(c.style, e.style) << i;
        EXPECT_EQ((std::vector<short>{c.x, c.y, c.cx, c.cy}), (std::vector<short>{e.x, e.y, e.cx, e.cy})) << i;
    }
}

TEST(Executable, UninstallAndInstallDirectoryDialogTemplates)
{
    ResourceModule product;
    struct Expected {
        int dialog;
        const char* caption;
        const char* font;
        short cx, cy;
        std::vector<std::pair<int, std::string>> controls;  // id and text, template order
    } cases[] = {
        {IDD_UNINSTALL, "Uninstall Pellido", "MS Shell Dlg 2", 219, 113,
         {{-1, "#110"},  // the uninstall icon
          {-1, "Are you sure that you want to remove Pellido and all currently installed Zorvatek programs?"},
          {IDC_REMOVE_SETTINGS, "&Remove all Zorvatek program settings"},
          {-1, ""},
          {-1, "Please make sure that no Zorvatek programs are still running before starting this operation."},
          {IDOK, "OK"},
          {IDCANCEL, "Cancel"}}},
        {IDD_INSTALL_DIR, "Install Pellido", "MS Shell Dlg 2", 260, 71,
         {{-1, "#109"},  // the program icon
          {-1, "Select installation &directory"},
          {IDC_INSTALL_DIR, ""},
          {IDC_BROWSE, "&Browse..."},
          {IDOK, "OK"},
          {IDCANCEL, "Cancel"}}},
    };
    for (const Expected& e : cases) {
        Dialog d = readDialog(product.module, e.dialog);
        EXPECT_EQ(d.caption, e.caption);
        EXPECT_EQ(d.font, e.font);
        EXPECT_EQ(d.pointSize, 8);
        EXPECT_EQ(d.cx, e.cx);
        EXPECT_EQ(d.cy, e.cy);
        EXPECT_TRUE(d.style & DS_MODALFRAME);
        // DS_SHELLFONT is two bits, so the masked style is compared with the whole value; a plain
        // test for non-zero would accept one of them alone.
        EXPECT_EQ(d.style & DS_SHELLFONT, static_cast<DWORD>(DS_SHELLFONT)) << e.caption;
        ASSERT_EQ(d.controls.size(), e.controls.size()) << e.caption;
        for (size_t i = 0; i < d.controls.size(); ++i) {
            EXPECT_EQ(d.controls[i].id, e.controls[i].first) << e.caption << " " << i;
            EXPECT_EQ(d.controls[i].text, e.controls[i].second) << e.caption << " " << i;
        }
    }
}

TEST(Executable, VersionResourceAndVersionTextComeFromOneSetting)
{
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeA(productPath().c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoA(productPath().c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
    // Major, minor, build and revision, from the high word of the first half to the low word of
    // the second.
    std::string numbers[4] = {std::to_string(HIWORD(fixed->dwFileVersionMS)), std::to_string(LOWORD(fixed->dwFileVersionMS)),
                              std::to_string(HIWORD(fixed->dwFileVersionLS)), std::to_string(LOWORD(fixed->dwFileVersionLS))};
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    std::string threeNumbers = numbers[0] + "." + numbers[1] + "." + numbers[2];
    EXPECT_EQ(std::string(programVersion), threeNumbers);
    for (const char* name : {"FileVersion", "ProductVersion"}) {
        char* text = nullptr;
        // The block's name is its language and code page in hexadecimal, US English (0409) and
        // Unicode (04b0); strings stored under another pair are not found here.
        ASSERT_TRUE(VerQueryValueA(info.data(), (std::string("\\StringFileInfo\\040904b0\\") + name).c_str(),
                                   reinterpret_cast<void**>(&text), &size)) << name;
        EXPECT_EQ(std::string(text), threeNumbers + "." + numbers[3]) << name;
    }
}
