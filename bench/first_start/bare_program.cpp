// The reference of the first-start benchmark: a program that does nothing but
// put up one window, built and linked like Pellido_x64.exe.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    MessageBoxA(nullptr, "Ready", "Bare program", MB_OK);
    return 0;
}
