// The host values the program is given (a catalogue's `site` and `home`, the
// build's home server): "host", "http://host[:port]" or "https://host[:port]".
// A bare host is plain HTTP on port 80, as catalogues have always meant it.
#pragma once

#include <cstddef>

struct WebHost {
    char name[256];
    unsigned short port;
    bool secure;
};

// Reads `text` into `host`. 0 for text that names no host: empty, a scheme
// other than http or https, a path after the host (a lone "/" is allowed), a
// port that is no number from 1 to 65535.
int parseWebHost(const char* text, WebHost& host);

// The address of `path` ("/Pellido", or empty for the host itself) on the host
// value `host`, with the host's scheme: "http://" is put in front of a bare
// host, a written scheme and port are kept. 0 when it does not fit `size`.
int webAddress(char* out, size_t size, const char* host, const char* path);

template <size_t N>
int webAddress(char (&out)[N], const char* host, const char* path)
{
    return webAddress(out, N, host, path);
}
