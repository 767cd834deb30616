#!/usr/bin/env python3
"""The publisher's tool reads a catalogue's keys as the program does, so the
checksum it writes is for the archive the program downloads.

  release_key_test.py TOOL KEY.pem
"""
import hashlib
import importlib.util
import os
import sys
import tempfile
import unittest

TOOL, KEY = sys.argv[1], sys.argv[2]
module_source = importlib.util.spec_from_file_location("release_key", TOOL)
release_key = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(release_key)


class CatalogueKeys(unittest.TestCase):
    def test_lines_read_as_the_program_reads_them(self):
        long_source = "source=" + "x" * 505  # 512 characters: a line the program skips
        cases = [
            ("source=tools/a.zip", ("source", "tools/a.zip")),
            ("  Source \t=\t tools/a.zip  ", ("source", "tools/a.zip  ")),
            ("SOURCE=tools/a.zip", ("source", "tools/a.zip")),
            ("resource = tools/b.zip", ("", "")),
            ("sourcefile=tools/b.zip", ("", "")),
            ("tip = Rename files in bulk", ("tip", "Rename files in bulk")),
            ("tip=Get the source at example.org", ("tip", "Get the source at example.org")),
            ("Name=Abacus", ("name", "Abacus")),
            ("names=Abacus", ("", "")),
            ("SHA256=00", ("sha256", "00")),
            ("Size=12", ("size", "12")),
            ("# source=tools/b.zip", ("", "")),
            ("source-file=tools/b.zip", ("", "")),
            (long_source, ("", "")),
            ("x" * 500 + "source=" + "y" * 4, ("", "")),
            # Global keys begin the line, in their case, as a prefix.
            ("serial=4", ("serial", "4")),
            ("serialnumber=4", ("serial", "4")),
            ("Serial=4", ("", "")),
            ("sitesource=dl.example", ("site", "dl.example")),
        ]
        for line, expected in cases:
            with self.subTest(line=line[:40]):
                self.assertEqual(release_key.line_key(line), expected)

    def test_line_ends_are_line_feeds_only(self):
        text = "name=A\r\ntip=one\x85two\x0cthree\rfour\r\nsource=a.zip"
        self.assertEqual(release_key.catalogue_lines(text),
                         ["name=A", "tip=one\x85two\x0cthree\rfour", "source=a.zip"])

    def test_the_checksum_goes_to_the_archive_the_program_downloads(self):
        with tempfile.TemporaryDirectory() as work:
            archives = os.path.join(work, "site")
            os.makedirs(os.path.join(archives, "tools"))
            for name in ("a.zip", "b.zip"):
                with open(os.path.join(archives, "tools", name), "wb") as f:
                    f.write(name.encode() * 10)
            catalogue = os.path.join(work, "Pellido.txt")
            with open(catalogue, "wb") as f:
                f.write(b"serial=3\nname=Abacus\ntip=Rename files in bulk\nresource=tools/b.zip\n"
                        b"Source = tools/a.zip\ndestination=Abacus\nSHA256=stale\nSIZE=1\n"
                        b"tip=Once\x85twice\n")
            release_key.publish(KEY, catalogue, archives)
            with open(catalogue, "rb") as f:
                written = f.read().decode("latin-1")
            digest = hashlib.sha256(b"a.zip" * 10).hexdigest()
            self.assertEqual(written, "serial=4\nname=Abacus\ntip=Rename files in bulk\nresource=tools/b.zip\n"
                                      "Source = tools/a.zip\nsha256=%s\nsize=50\ndestination=Abacus\n"
                                      "tip=Once\x85twice\n" % digest)
            self.assertEqual(os.path.getsize(catalogue + ".sig"), 64)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
