// Trusting a certificate authority of our own in this profile only: the tests',
// the demo's and the benchmarks' servers present certificates it issued, and
// the system's certificate check is then satisfied the way a company's own
// authority satisfies it on its machines, with nothing about the check relaxed.
#pragma once

#include <string>

// Adds the DER-encoded certificate `der` to the CurrentUser "Root" store
// (replacing an equal one). True when it is there.
bool trustRootCertificate(const std::string& der);

// The same for the certificate in the file `path` (DER). False also when the
// file cannot be read or is empty.
bool trustRootCertificateFile(const char* path);
