// Trusted roots of our own, through the system's certificate store.
#include "support/root_store.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>

// Adds a DER certificate to the current user's Root store, given as bytes or as a file. The file
// variant reads everything into memory and passes it on, so an empty file is refused by the same
// check as empty bytes. Replacing an existing entry lets a repeated call succeed.
bool trustRootCertificate(const std::string& der)
{
    if (der.empty())
        return false;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (!root)
        return false;
    BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                                  reinterpret_cast<const BYTE*>(der.data()),
                                                  static_cast<DWORD>(der.size()),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added != FALSE;
}

bool trustRootCertificateFile(const char* path)
{
    FILE* in = path ? std::fopen(path, "rb") : nullptr;
    if (!in)
        return false;
    std::string der;
    char piece[4096];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, in)) > 0;)
        der.append(piece, got);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before the file is closed.
    bool read = !std::ferror(in);
    std::fclose(in);
    return read && trustRootCertificate(der);
}
