// A tool's directory and program path, and the date suffix of its log line.
#include "update/tool_paths.h"

#include <cstring>

#include "util/paths.h"
#include "util/text.h"

int makeToolPaths(const char* installDirectory, const char* destination, const char* menu,
                  char* toolDir, char* programPath, size_t size)
{
    if (!toolDir || !programPath || size == 0)
        return 0;
    toolDir[0] = '\0';
    programPath[0] = '\0';
    if (!installDirectory || !destination)
        return 0;

    int fit = copyText(toolDir, size, installDirectory);
    size_t length = std::strlen(toolDir);
    // installDir ends with a backslash: exactly one stands between the two.
    if (destination[0] == '\\' && length > 0 && toolDir[length - 1] == '\\')
        toolDir[length - 1] = '\0';
    fit = fit && appendText(toolDir, size, destination) && appendText(toolDir, size, "\\");
    fit = fit && copyText(programPath, size, toolDir) && appendText(programPath, size, menu ? menu : "");
    if (!fit) {
        toolDir[0] = '\0';
        programPath[0] = '\0';
    }
    return fit;
}

int isToolFolderIn(const char* installDirectory, const char* folder)
{
    if (!installDirectory || !folder || !isFullPath(installDirectory))
        return 0;
    size_t length = std::strlen(installDirectory);
    if (length == 0 || installDirectory[length - 1] != '\\' || _strnicmp(folder, installDirectory, length) != 0)
        return 0;
    const char* below = folder + length;
    while (isSeparator(*below))
        ++below;
    return below[0] && staysInsideFolder(below);
}

const char* dateSuffix(const char* stamp)
{
    static char suffix[512];
    char date[18] = "";
    if (stamp && std::strlen(stamp) > 5)
        copyText(date, stamp + 5);  // at most 17 characters: day, month, year, hours, minutes
    formatText(suffix, " (%s)", date);
    return suffix;
}
