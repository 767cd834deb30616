// Test probe: writes the path readOwnExePath finds into the file named by the
// last word of its command line.
#include <windows.h>

#include <cstring>

#include "support/scratch.h"
#include "util/paths.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandTail, int)
{
    char path[MAX_PATH];
    readOwnExePath(path, sizeof path);
    const char* lastBlank = strrchr(commandTail, ' ');
    writeFile(lastBlank ? lastBlank + 1 : commandTail, path);
    return 0;
}
