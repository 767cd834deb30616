// Release signatures through CNG, loaded from the system directory.
#include "update/signature.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "util/sha256.h"
#include "util/system_dlls.h"

namespace {

// Checks ECDSA P-256 signatures over SHA-256 digests. The file check and the data check work
// alike: they refuse a null input or a wrong signature length, hash the content into a local
// digest and hand that to one shared step, which parses the hex key, imports it into CNG and
// verifies. The conditions short-circuit, so the first failure gives 0. No state is kept between
// calls.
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
    // Two coordinates of 32 bytes at two digits a byte make 128 characters. With the length
    // settled first, the loop can read pairs without passing the end.
    if (!hex || std::strlen(hex) != 2 * 2 * coordinateSize)
        return 0;
    for (size_t i = 0; i < 2 * coordinateSize; ++i) {
        int high = hexValue(hex[2 * i]);
        int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return 0;
        // Both digits are 0 to 15 here, so the result fits a byte: "3f" gives 3 * 16 + 15 = 63.
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return 1;
}

namespace {

// The SHA-256 of `size` bytes at `data` into `digest`. 1 on success.
int hashData(const unsigned char* data, size_t size, unsigned char* digest)
{
    Sha256 hash;
    // The hash is ended on both paths; after a failed start or add there is no digest to fill.
    return sha256Begin(hash) && sha256Add(hash, data, size) ? sha256End(hash, digest) : sha256End(hash, nullptr);
}

// Whether `signature` is a signature by `publicKeyHex` over `digest`.
int verifyDigest(const unsigned char* digest, const unsigned char* signature, size_t signatureSize,
                 const char* publicKeyHex)
{
    // CNG itself takes a longer signature whose first 64 bytes are valid.
    if (signatureSize != releaseSignatureSize)
        return 0;

    // The layout CNG imports: the 8-byte header, then X and Y with nothing between them, 72 bytes
    // in all.
    struct {
        BCRYPT_ECCKEY_BLOB header;
        unsigned char xy[2 * coordinateSize];
    } blob;
    blob.header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    blob.header.cbKey = coordinateSize;
    if (!parsePublicKey(publicKeyHex, blob.xy))
        return 0;

    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE key = nullptr;
    // CNG reports success as 0. A failed step skips the later ones and leaves their handles null,
    // which the cleanup below tests.
    int valid = sys::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) == 0 &&
                sys::BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                                         reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0) == 0 &&
                sys::BCryptVerifySignature(key, nullptr, const_cast<PUCHAR>(digest), digestSize,
                                           const_cast<PUCHAR>(signature),
                                           static_cast<ULONG>(signatureSize), 0) == 0;
    if (key)
        sys::BCryptDestroyKey(key);
    if (algorithm)
        sys::BCryptCloseAlgorithmProvider(algorithm, 0);
    return valid;
}

}  // namespace

int verifyFileSignature(const char* path, const unsigned char* signature, size_t signatureSize,
                        const char* publicKeyHex)
{
    unsigned char digest[digestSize];
    // The length is compared before hashing, so a signature of the wrong size costs no read of the
    // file.
    return path && signature && signatureSize == releaseSignatureSize && sha256File(path, digest) &&
           verifyDigest(digest, signature, signatureSize, publicKeyHex);
}

int verifyDataSignature(const void* data, size_t size, const unsigned char* signature, size_t signatureSize,
                        const char* publicKeyHex)
{
    unsigned char digest[digestSize];
    return data && signature && signatureSize == releaseSignatureSize &&
           hashData(static_cast<const unsigned char*>(data), size, digest) &&
           verifyDigest(digest, signature, signatureSize, publicKeyHex);
}
