// End-to-end helpers around the real executable.
#include "support/pellido_e2e.h"

#include <objbase.h>
#include <objidl.h>
#include <sddl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <vector>

#include "resource.h"
#include "support/scenario.h"
#include "support/scratch.h"
#include "util/sha256.h"

namespace {

// Drives the built Pellido executable from outside: a case places a copy with its catalogue,
// starts it, works its windows, then reads back registry values and shortcuts. Signing and window
// shots run as Linux commands, so Windows paths handed to them are first turned into Linux ones.
// Settings under this key are read and written here through the registry functions, and
// refuseSettingsWrites names the same path in its own call. Settings a case needs must therefore
// be stored before refuseSettingsWrites, which leaves the key readable only.
const char* const settingsKey = "Software\\Ondravel\\Pellido";

// Reads one value as text. A key that cannot be opened, a value that is absent and data that does
// not fit the buffer all give `missing`, while a value that holds an empty string gives an empty
// result.
std::string registryText(HKEY root, const char* key, const char* name, const std::string& missing)
{
    char value[2048];
    // One byte is held back because registry data need not end in a NUL; `size` comes back as the
    // count read, at most 2047, so the terminator written at that index stays inside the buffer.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    HKEY opened = nullptr;
    std::string result = missing;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
        if (RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS) {
            value[size] = '\0';
            result = value;
        }
        RegCloseKey(opened);
    }
    return result;
}

}  // namespace

std::string e2eProgram()
{
    return buildPath("e2e/Pellido_x64.exe");
}

std::string e2eHttpsProgram()
{
    return buildPath("e2e-https/Pellido_x64.exe");
}

// An existing directory or executable is no obstacle: the directory is reused and the copy
// overwrites. The comparison with "InstallDir" ignores case but needs the same trailing backslash,
// and an unset value reads as "<missing>", which matches no directory and so leads to the signed
// branch.
std::string placeProgram(const std::string& dir, const char* catalogue, const std::string& fileName,
                         const std::string& program)
{
    std::string exe = dir + fileName;
    CreateDirectoryA(dir.c_str(), nullptr);
    CopyFileA(program.c_str(), exe.c_str(), FALSE);
    // In the recorded installation directory the catalogue is the installed
    // one, which needs no signature beside it (and the uninstall would rightly
    // leave a file it never wrote).
    if (catalogue && _stricmp(pellidoSetting("InstallDir").c_str(), dir.c_str()) == 0)
        writeFile(dir + "Pellido.txt", withSerial(catalogue));
    else if (catalogue)
        writeSignedFile(dir + "Pellido.txt", withSerial(catalogue));
    return exe;
}

std::string withSerial(const std::string& catalogue)
{
    // Only a line that starts with "serial=" counts: the first test covers the first line, the
    // second any later one. Thus "name=a\nserial=7\n" stays as it is, while "myserial=7\n" gets
    // "serial=1\n" in front.
    bool hasSerial = catalogue.compare(0, 7, "serial=") == 0 || catalogue.find("\nserial=") != std::string::npos;
    return hasSerial ? catalogue : "serial=1\n" + catalogue;
}

bool signWithTestKey(const std::string& file, const std::string& signature, bool otherKey)
{
    // The keys live on the Linux side, where openssl signs as the publisher does.
    std::string from = unixPath(file), to = unixPath(signature);
    return !from.empty() && !to.empty() &&
           runLinuxCommand(std::string("python3 ") + shellQuoted(PELLIDO_RELEASE_KEY_TOOL) + " sign " +
                           shellQuoted(std::string(PELLIDO_TEST_KEY_DIR) + (otherKey ? "/other.pem" : "/release.pem")) +
                           " " + shellQuoted(from) + " " + shellQuoted(to)) == 0;
}

// The signing tool works on files, so the text goes through a scratch directory. The signature has
// to be read before that directory is removed, and an empty string stands for failure.
std::string testSignature(const std::string& text, bool otherKey)
{
    std::string dir = makeScratchDir("signing");
    writeFile(dir + "signed", text);
    std::string signature = signWithTestKey(dir + "signed", dir + "signature", otherKey) ? readFile(dir + "signature") : "";
    removeScratch(dir);
    return signature;
}

bool writeSignedFile(const std::string& path, const std::string& text)
{
    writeFile(path, text);
    return signWithTestKey(path, path + ".sig");
}

StartedProgram startPellido(const std::string& exe, const std::string& arguments)
{
    // The quotes keep a path with spaces together as the first word of the command line; without
    // arguments no trailing space is added.
    return startProgram("\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments));
}

HWND selectionDialog(const StartedProgram& program, int timeoutMs)
{
    return waitForWindow("Pellido Program Selection", program.id, timeoutMs);
}

long finishAtLogOk(StartedProgram& program)
{
    HWND log = nullptr;
    // This condition is polled, so both window lookups use a timeout of 0 and return at once. The
    // log window is looked up until found and then remembered. Its IDCANCEL button carries the
    // caption "Ok" only at the end, which is why the caption, and not the window's presence,
    // decides.
    auto reachedOk = [&] {
        if (HWND selection = selectionDialog(program, 0))
            pressButton(selection, IDOK);
        if (!log)
            log = waitForWindow("Pellido", program.id, 0);
        return log && controlText(log, IDCANCEL) == "Ok";
    };
    if (!waitWhileProgressing(program, reachedOk)) {
        waitForExit(program, 0);
        return -1;
    }
    return pressUntilExit(program, log, IDCANCEL);
}

std::string logText(DWORD processId)
{
    HWND log = waitForWindow("Pellido", processId, 0);
    return log ? controlText(log, IDC_LOG_TEXT) : std::string();
}

std::string pellidoSetting(const char* name, const std::string& missing)
{
    return registryText(HKEY_CURRENT_USER, settingsKey, name, missing);
}

void setPellidoSetting(const char* name, const std::string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // The size of a REG_SZ value includes its terminating NUL, hence the extra byte: "abc" is
    // stored as 4 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

std::string programFilesDirectory()
{
    return registryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "");
}

std::string userProfile()
{
    char profile[MAX_PATH] = "";
    GetEnvironmentVariableA("USERPROFILE", profile, ARRAYSIZE(profile));
    return profile;
}

std::string zorvatekStartMenu()
{
    char programs[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs);
    return std::string(programs) + "\\Zorvatek\\";
}

LinkFields readShellLink(const std::string& path)
{
    // The defaults remain when the link cannot be loaded, so `loaded` tells a missing or broken
    // link from one whose fields are really empty.
    LinkFields fields;
    HRESULT comInit = CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t wide[MAX_PATH];
            // IPersistFile takes wide paths only, so the ANSI path is converted first.
            MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, ARRAYSIZE(wide));
            if (SUCCEEDED(file->Load(wide, STGM_READ))) {
                fields.loaded = true;
                char text[1024] = "";
                // SLGP_RAWPATH returns the target as stored, with environment variables such as
                // %ProgramFiles% left unexpanded.
                link->GetPath(text, ARRAYSIZE(text), nullptr, SLGP_RAWPATH);
                fields.target = text;
                // Cleared before each further call, so a getter that fails yields an empty field
                // and not the text of the one before.
                text[0] = '\0';
                link->GetArguments(text, ARRAYSIZE(text));
                fields.arguments = text;
                text[0] = '\0';
                link->GetWorkingDirectory(text, ARRAYSIZE(text));
                fields.workingDirectory = text;
                text[0] = '\0';
                link->GetDescription(text, ARRAYSIZE(text));
                fields.description = text;
                text[0] = '\0';
                link->GetIconLocation(text, ARRAYSIZE(text), &fields.iconIndex);
                fields.iconFile = text;
                link->GetShowCmd(&fields.showCommand);
            }
            file->Release();
        }
        link->Release();
    }
    // Only a successful CoInitialize, S_FALSE included, may be balanced. When the thread already
    // has another apartment model the call fails, and uninitialising would then take away a
    // reference held by someone else. The interfaces are released before this point.
    if (SUCCEEDED(comInit))
        CoUninitialize();
    return fields;
}

bool saveWindowShot(HWND window, const std::string& relative)
{
    // Wine keeps the X window of a top-level window as a window property.
    auto xWindow = reinterpret_cast<uintptr_t>(GetPropA(window, "__wine_x11_whole_window"));
    if (!xWindow)
        return false;
    std::string target = std::string(PELLIDO_BINARY_DIR) + "/" + relative;
    char id[32];
    snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(xWindow));
    // The directory part is created first because `import` does not make it. The double quotes
    // around the dirname substitution keep a path with spaces in one piece.
    return runLinuxCommand("mkdir -p \"$(dirname " + shellQuoted(target) + ")\" && import -window " + id + " " +
                           shellQuoted(target)) == 0;
}

bool refuseSettingsWrites()
{
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    // The descriptor makes SYSTEM the owner (O:SY) and has a protected access list (D:P), so
    // nothing is inherited from the parent key. Its single entry allows everyone (WD) key read
    // (KR) and passes on to subkeys (OICI).
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("O:SYD:P(A;OICI;KR;;;WD)", SDDL_REVISION_1, &readOnly,
                                                              nullptr))
        return false;
    HKEY key = nullptr;
    // The key is opened, not created, so it must exist already. WRITE_OWNER and WRITE_DAC are both
    // needed because owner and access list are replaced in one call.
    bool done = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ondravel\\Pellido", 0, WRITE_DAC | WRITE_OWNER, &key) ==
                    ERROR_SUCCESS &&
                RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, readOnly) ==
                    ERROR_SUCCESS;
    if (key)
        RegCloseKey(key);
    LocalFree(readOnly);
    return done;
}

std::string sha256Of(const std::string& bytes)
{
    Sha256 digest;
    unsigned char value[sha256Size];
    char text[2 * sha256Size + 1] = "";
    // The steps run in order and stop at the first failure, which leaves `text` as the empty
    // string it started as.
    if (sha256Begin(digest) && sha256Add(digest, bytes.data(), bytes.size()) && sha256End(digest, value))
        sha256Text(value, text);
    return text;
}
