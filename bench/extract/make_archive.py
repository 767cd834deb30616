#!/usr/bin/env python3
"""Writes a tool archive shaped like the ones the program installs: about
300 entries, some 19 MB, in a few directories. Program files and libraries
are real Windows PE files of Wine's own build (different sizes and
compressibility), next to text files and incompressible resource data.
The same inputs give the same archive. Usage: make_archive.py OUTPUT.zip"""
import os
import random
import sys
import zipfile

PE_DIR = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
TARGET_COMPRESSED = 19 * 1024 * 1024
WORDS = ("the tool reads settings from its folder and writes its log next to "
         "the program file when asked to keep one option value default enabled "
         "window size position language").split()


def entry(archive, name, data, unix_mode=0o644):
    info = zipfile.ZipInfo(name, date_time=(2025, 1, 12, 12, 0, 0))
    info.create_system = 3
    info.external_attr = (0o100000 | unix_mode) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data)


def text(rng, size):
    out = []
    length = 0
    while length < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 14))) + "\r\n"
        out.append(line)
        length += len(line)
    return "".join(out)[:size].encode()


def main():
    output = sys.argv[1]
    rng = random.Random(4)
    pe_files = sorted(f for f in os.listdir(PE_DIR)
                      if f.endswith((".dll", ".exe")) and 8000 < os.path.getsize(os.path.join(PE_DIR, f)) < 700000)
    rng.shuffle(pe_files)
    with zipfile.ZipFile(output, "w", compresslevel=6) as archive:
        for folder in ("bin/", "bin/plugins/", "doc/", "lang/", "res/"):
            info = zipfile.ZipInfo(folder, date_time=(2025, 1, 12, 12, 0, 0))
            info.create_system = 3
            info.external_attr = (0o040755 << 16) | 0x10
            archive.writestr(info, b"")
        for i in range(40):
            entry(archive, "doc/notes%02d.txt" % i, text(rng, rng.randint(2000, 40000)))
        for i in range(30):
            entry(archive, "lang/strings_%02d.ini" % i, text(rng, rng.randint(4000, 20000)))
        for i in range(30):
            entry(archive, "res/image%02d.dat" % i, rng.randbytes(rng.randint(150000, 450000)))
        for name in pe_files:
            if archive.fp.tell() >= TARGET_COMPRESSED:
                break
            with open(os.path.join(PE_DIR, name), "rb") as f:
                data = f.read()
            folder = "bin/plugins/" if name.endswith(".dll") and len(archive.infolist()) % 3 else "bin/"
            entry(archive, folder + name, data, 0o755 if name.endswith(".exe") else 0o644)
    with zipfile.ZipFile(output) as archive:
        infos = archive.infolist()
        print("%s: %d entries, %.1f MB compressed, %.1f MB uncompressed" % (
            output, len(infos), os.path.getsize(output) / 1e6,
            sum(i.file_size for i in infos) / 1e6))


if __name__ == "__main__":
    main()
