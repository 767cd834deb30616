// Accessible names through the platform's accessibility objects.
#include "support/accessibility.h"

#include <oleacc.h>

#include <cctype>

std::string accessibleName(HWND control)
{
    // IAccessible's id, spelled out: both the accessibility and the uuid
    // libraries define the symbol, and linking both clashes.
    const IID accessibleId = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string name = "<none>";
    IAccessible* object = nullptr;
    if (SUCCEEDED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), accessibleId,
                                             reinterpret_cast<void**>(&object)))) {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR text = nullptr;
        if (object->get_accName(self, &text) == S_OK && text) {
            char narrow[512] = "";
            WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
            name = narrow;
            SysFreeString(text);
        }
        object->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return name;
}

char mnemonicOf(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return static_cast<char>(tolower(static_cast<unsigned char>(text[i + 1])));
        ++i;  // "&&" is a shown ampersand
    }
    return 0;
}
