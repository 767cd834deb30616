// Linux commands from inside a scenario. Wine starts a Linux program named by
// a Windows path but gives no handle to wait on, so the command script reports
// its status through a file that appears only when the command has finished.
#include "support/scenario.h"

#include <windows.h>

#include <cstdlib>

#include "support/scratch.h"
#include "support/ui_driver.h"

std::string unixPath(const std::string& windowsPath)
{
    using Convert = char*(CDECL*)(const WCHAR*);
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH];
    if (!convert || !MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, ARRAYSIZE(wide)))
        return std::string();
    char* converted = convert(wide);
    if (!converted)
        return std::string();
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int runLinuxCommand(const std::string& command, int timeoutMs)
{
    std::string dir = makeScratchDir("linux-command");
    std::string script = dir + "command.sh";
    std::string status = dir + "status";
    std::string statusUnix = unixPath(status);
    writeFile(script, command + "\necho $? > " + shellQuoted(statusUnix + ".part") + " && mv " +
                          shellQuoted(statusUnix + ".part") + " " + shellQuoted(statusUnix) + "\n");
    // Wine hands the arguments of a Linux program over as they are: a Linux path.
    std::string shell = "Z:\\bin\\sh \"" + unixPath(script) + "\"";
    StartedProgram started = startProgram(shell);
    if (started.process)
        CloseHandle(started.process);  // Wine gives none for a Linux program; just in case
    int result = -1;
    if (waitUntil([&] { return GetFileAttributesA(status.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs))
        result = atoi(readFile(status).c_str());
    removeScratch(dir);
    return result;
}

bool makeUnwritable(const std::string& windowsDir)
{
    std::string path = unixPath(windowsDir);
    if (path.empty())
        return false;
    // The launcher makes listed paths mutable again before it removes the prefix.
    return runLinuxCommand("printf '%s\\n' " + shellQuoted(path) + " >> \"$WINEPREFIX/immutable-paths\" && chattr +i " +
                           shellQuoted(path)) == 0;
}

bool makeLink(const std::string& target, const std::string& link)
{
    std::string from = unixPath(target), to = unixPath(link);
    return !from.empty() && !to.empty() && runLinuxCommand("ln -s " + shellQuoted(from) + " " + shellQuoted(to)) == 0;
}

bool removeLink(const std::string& link)
{
    std::string path = unixPath(link);
    return !path.empty() && runLinuxCommand("rm " + shellQuoted(path)) == 0;
}

bool makeFullDisk(const std::string& dir)
{
    std::string path = unixPath(dir);
    if (path.empty() || !CreateDirectoryA(dir.c_str(), nullptr))
        return false;
    // The filler stops when the disk is full, which is the point.
    std::string quoted = shellQuoted(path);
    return runLinuxCommand("mount -t tmpfs -o size=4k tmpfs " + quoted + " || exit 1\n" +
                           "head -c 65536 /dev/zero > " + quoted + "/filler 2>/dev/null\n" +
                           "test -s " + quoted + "/filler") == 0;
}

bool removeFullDisk(const std::string& dir)
{
    std::string path = unixPath(dir);
    return !path.empty() && runLinuxCommand("umount " + shellQuoted(path)) == 0;
}
namespace {

std::string driveMountPoint(char letter) { return std::string("\"$WINEPREFIX\"/drive-") + letter; }

}  // namespace

bool mountSmallDrive(char letter, int sizeKb)
{
    std::string mountPoint = driveMountPoint(letter);
    std::string link = std::string("\"$WINEPREFIX\"/dosdevices/") + letter + ":";
    // Listed first, so the launcher unmounts it even when a later step fails.
    std::string command = "mkdir -p " + mountPoint + " && echo " + mountPoint + " >> \"$WINEPREFIX\"/mounts && mount -t tmpfs -o size=" +
                          std::to_string(sizeKb) + "k tmpfs " + mountPoint + " && rm -f " + link + " && ln -s " +
                          mountPoint + " " + link;
    if (runLinuxCommand(command) != 0)
        return false;
    std::string root = std::string(1, letter) + ":\\";
    return waitUntil([&] { return GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR; }, 5000);
}

bool unmountDrive(char letter)
{
    return runLinuxCommand("umount " + driveMountPoint(letter) + " && rm -f \"$WINEPREFIX\"/dosdevices/" +
                           std::string(1, letter) + ":") == 0;
}

bool fillDrive(char letter, long long leaveBytes)
{
    std::string mountPoint = driveMountPoint(letter);
    // tmpfs counts whole pages: fill to the byte, then free what is to stay.
    std::string command = "cat /dev/zero > " + mountPoint + "/filler 2>/dev/null; truncate -s -" +
                          std::to_string(leaveBytes) + " " + mountPoint + "/filler && sync";
    return runLinuxCommand(command) == 0;
}

bool removeFiller(char letter) { return runLinuxCommand("rm -f " + driveMountPoint(letter) + "/filler") == 0; }
