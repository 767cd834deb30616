// Release signatures through CNG (bcrypt is a system library, so the program
// stays a statically linked executable with system imports only).
#include "update/signature.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "util/sha256.h"

namespace {

const size_t coordinateSize = 32;
const size_t digestSize = 32;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

int parsePublicKey(const char* hex, unsigned char key[64])
{
    if (!hex || std::strlen(hex) != 2 * 2 * coordinateSize)
        return 0;
    for (size_t i = 0; i < 2 * coordinateSize; ++i) {
        int high = hexValue(hex[2 * i]);
        int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return 0;
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return 1;
}

int verifyFileSignature(const char* path, const unsigned char* signature, size_t signatureSize,
                        const char* publicKeyHex)
{
    // CNG itself takes a longer signature whose first 64 bytes are valid.
    if (!path || !signature || signatureSize != releaseSignatureSize)
        return 0;

    struct {
        BCRYPT_ECCKEY_BLOB header;
        unsigned char xy[2 * coordinateSize];
    } blob;
    blob.header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    blob.header.cbKey = coordinateSize;
    if (!parsePublicKey(publicKeyHex, blob.xy))
        return 0;

    unsigned char digest[digestSize];
    if (!sha256File(path, digest))
        return 0;

    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE key = nullptr;
    int valid = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) == 0 &&
                BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                                    reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0) == 0 &&
                BCryptVerifySignature(key, nullptr, digest, sizeof digest,
                                      const_cast<PUCHAR>(signature),
                                      static_cast<ULONG>(signatureSize), 0) == 0;
    if (key)
        BCryptDestroyKey(key);
    if (algorithm)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    return valid;
}
