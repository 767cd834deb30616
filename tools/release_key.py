#!/usr/bin/env python3
"""Release keys and signatures for the program's self-update, with openssl.

  release_key.py make KEY.pem      makes a P-256 key pair (the private key in
                                   KEY.pem, readable by its owner only) and
                                   prints the public key as the build wants it
  release_key.py public KEY.pem    prints the public key of KEY.pem again
  release_key.py sign KEY.pem FILE SIG
                                   signs FILE: writes SIG, 64 bytes r||s of the
                                   ECDSA signature over FILE's SHA-256
  release_key.py catalogue KEY.pem CATALOGUE ARCHIVES
                                   publishes CATALOGUE (Pellido.txt): gives each
                                   entry the "sha256=" and "size=" of its archive,
                                   found in the folder ARCHIVES under the entry's
                                   source path (or its file name alone), raises
                                   "serial=" by one (adds "serial=1" when there is
                                   none), and signs the result into CATALOGUE.sig

The public key is 128 hex digits, X then Y: the CMake cache variable updateKey.
The home server offers SIG as "Pellido/Pellido_x64.exe.sig" beside the file,
and the catalogue's signature as "Pellido/Pellido.txt.sig" beside it.
"""
import hashlib
import os
import re
import subprocess
import sys


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True,
                          stdout=subprocess.PIPE).stdout


def public_hex(key):
    der = openssl("ec", "-in", key, "-pubout", "-outform", "DER")
    # The SubjectPublicKeyInfo ends with the uncompressed point 04 || X || Y.
    point = der[-65:]
    if point[0] != 4:
        raise SystemExit("not an uncompressed P-256 public key: " + key)
    return point[1:].hex().upper()


def der_integers(der):
    """The two INTEGERs of a DER SEQUENCE { r, s }."""
    def length(at):
        first = der[at]
        if first < 0x80:
            return first, at + 1
        count = first & 0x7F
        return int.from_bytes(der[at + 1:at + 1 + count], "big"), at + 1 + count

    if der[0] != 0x30:
        raise SystemExit("signature is no DER sequence")
    _, at = length(1)
    values = []
    for _ in range(2):
        if der[at] != 0x02:
            raise SystemExit("signature holds no integer")
        size, at = length(at + 1)
        values.append(int.from_bytes(der[at:at + size], "big"))
        at += size
    return values


def make(key):
    if os.path.exists(key):
        raise SystemExit(key + " exists; refusing to overwrite a key")
    old = os.umask(0o077)
    try:
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key)
    finally:
        os.umask(old)
    print(public_hex(key))


def sign(key, path, out):
    der = openssl("dgst", "-sha256", "-sign", key, path)
    r, s = der_integers(der)
    with open(out, "wb") as f:
        f.write(r.to_bytes(32, "big") + s.to_bytes(32, "big"))


# A catalogue line as the program reads it: blanks and tabs, a key of ASCII
# letters (or "sha256"), blanks and tabs, "=", blanks and tabs, the value.
KEY = re.compile(r"^[ \t]*((?i:sha256)|[A-Za-z]*)[ \t]*=[ \t]*(.*)$")
GLOBAL_KEYS = ("site", "home", "autoupdate", "serial")
ENTRY_KEYS = ("name", "source", "destination", "menu", "tip", "autostart", "quicklaunch", "default", "sha256", "size")
MAX_LINE = 511  # the program's longest line; a longer one is skipped as a syntax error


def line_key(line):
    """(key, value) of a catalogue line as the program reads it: a global key
    when the line begins with one (in its case, as a prefix), else an entry key
    when the word before "=" is one (any case); ("", "") for anything else."""
    if len(line) > MAX_LINE or line.lstrip(" \t").startswith("#"):
        return "", ""
    match = KEY.match(line)
    if not match:
        return "", ""
    word, value = match.group(1), match.group(2)
    start = line.lstrip(" \t")
    for key in GLOBAL_KEYS:
        if start.startswith(key):
            return key, value
    word = word.lower()
    return (word, value) if word in ENTRY_KEYS else ("", "")


def catalogue_lines(text):
    """The lines as the program reads them: ended by line feeds only (a CR
    before one belongs to the line end), whatever else a line holds."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def archive_facts(archives, source):
    """The SHA-256 (hex) and length of an entry's archive in the folder."""
    relative = source.lstrip("/\\").replace("\\", "/")
    for candidate in (os.path.join(archives, relative), os.path.join(archives, os.path.basename(relative))):
        if os.path.isfile(candidate):
            with open(candidate, "rb") as f:
                data = f.read()
            return hashlib.sha256(data).hexdigest(), len(data)
    raise SystemExit("no archive for source %r in %s" % (source, archives))


def publish(key, catalogue, archives):
    with open(catalogue, "rb") as f:
        text = f.read().decode("latin-1")
    newline = "\r\n" if "\r\n" in text else "\n"
    lines = catalogue_lines(text)
    out = []
    serial = None
    source_at = None  # where the open entry's checks go: after its source line

    def close_entry():
        nonlocal source_at
        if source_at is not None:
            at, source = source_at
            digest, size = archive_facts(archives, source)
            out[at + 1:at + 1] = ["sha256=" + digest, "size=%d" % size]
        source_at = None

    for number, line in enumerate(lines, 1):
        if len(line) > MAX_LINE:
            print("line %d is longer than %d characters: Pellido skips it" % (number, MAX_LINE), file=sys.stderr)
        word, value = line_key(line)
        if word == "serial":
            if not value.strip().isdigit():
                raise SystemExit("serial is no number: %r" % line)
            serial = int(value)
            continue
        if word in ("sha256", "size"):
            continue  # made again from the archive
        if word == "name":
            close_entry()
        out.append(line)
        if word == "source":
            source_at = (len(out) - 1, value)
    close_entry()
    out.insert(0, "serial=%d" % ((serial or 0) + 1))
    with open(catalogue, "wb") as f:
        f.write((newline.join(out) + newline).encode("latin-1"))
    sign(key, catalogue, catalogue + ".sig")
    print("%s: serial %d, signed into %s.sig" % (catalogue, (serial or 0) + 1, catalogue))


def main(argv):
    if len(argv) == 3 and argv[1] == "make":
        make(argv[2])
    elif len(argv) == 3 and argv[1] == "public":
        print(public_hex(argv[2]))
    elif len(argv) == 5 and argv[1] == "sign":
        sign(argv[2], argv[3], argv[4])
    elif len(argv) == 5 and argv[1] == "catalogue":
        publish(argv[2], argv[3], argv[4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
