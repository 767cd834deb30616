// What assistive technology and the keyboard see of a control: its
// accessible name and its mnemonic. Apart from the UI driver, since it needs
// the accessibility library, which the demo driver and the benchmarks do not.
#pragma once

#include <windows.h>

#include <string>

// The name assistive technology reads for `control` (the platform's
// accessibility object for the window, as a screen reader asks for it);
// "<none>" when it has none.
std::string accessibleName(HWND control);

// The mnemonic of a control's text, lower case: the character after a single
// "&" ("&&" shows an ampersand); 0 when it has none.
char mnemonicOf(const std::string& text);
