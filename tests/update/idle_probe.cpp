// Test probe: a program that keeps running, as a tool does while an update
// wants to replace it. Ends after two minutes should the test forget it.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Sleep(120000);
    return 0;
}
