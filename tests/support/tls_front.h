// HTTPS for scenario tests: Debian's nginx on port 443 of a test web server's
// address hands every request on to that server (support/tls_front, the
// script, says how), with certificates of a test authority made for the case.
// The web server's request log then shows each request's TLS connection in
// WebRequest::front, and an empty front for a request that came in plain HTTP.
#pragma once

#include <memory>
#include <string>

// Makes the case's test authority and its server certificates for `address`
// in the scenario's prefix: "good" (the address as common name, issued by the
// authority), "wrongname", "expired", "stranger" (an authority nobody trusts)
// and "selfsigned". True when all were made.
bool makeTlsCertificates(const std::string& address);

// Adds the test authority to this profile's CurrentUser "Root" store, where
// the system's certificate check finds it. True when it is there.
bool trustTestAuthority();

struct TlsFront;
void stopTlsFront(TlsFront* front);
using TlsFrontPtr = std::unique_ptr<TlsFront, decltype(&stopTlsFront)>;

// Starts the front on `address`:443 with the server certificate `certificate`
// (one of the names above; "none" serves that port in plain HTTP) once it
// answers; null when it does not. It stops
// when the pointer goes, and the scenario launcher stops it after a failed case.
TlsFrontPtr startTlsFront(const std::string& address, const char* certificate);
