"""The music font generator: the same bytes every run, none of the source's
reserved names in the output, and a manifest glyph the source lacks stops
the run naming it.

    make_musicfont_test.py TOOL_DIR BUILT_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL_DIR, BUILT_DIR = sys.argv[1], sys.argv[2]
SCRIPT = os.path.join(TOOL_DIR, "make-musicfont")
FONT = "TallowmereExtra.otf"


def run(out, manifest=None):
    args = [SCRIPT, "--out", out]
    if manifest:
        args += ["--manifest", manifest]
    return subprocess.run(args, capture_output=True, text=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class MakeMusicFont(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tm-musicfont-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_same_bytes_as_the_build_and_again(self):
        for leaf in ("a", "b"):
            r = run(os.path.join(self.tmp, leaf))
            self.assertEqual(r.returncode, 0, r.stderr)
        made = read(os.path.join(self.tmp, "a", FONT))
        self.assertEqual(made, read(os.path.join(self.tmp, "b", FONT)))
        self.assertEqual(made, read(os.path.join(BUILT_DIR, FONT)))
        for leaf in ("OFL.txt", "FONTLOG.txt", "anchors.tsv"):
            self.assertTrue(os.path.isfile(os.path.join(self.tmp, "a", leaf)), leaf)

    def test_output_carries_our_family_and_no_reserved_name(self):
        data = read(os.path.join(BUILT_DIR, FONT))
        self.assertIn(b"Tallowmere Extra", data)
        lowered = data.lower()
        for utf16 in (False, True):
            for name in ("emmentaler", "feta"):
                needle = name.encode("utf-16-be") if utf16 else name.encode()
                self.assertNotIn(needle, lowered, name)

    def test_a_glyph_the_source_lacks_fails_naming_it(self):
        manifest = os.path.join(self.tmp, "manifest.tsv")
        with open(os.path.join(TOOL_DIR, "manifest.tsv"), encoding="utf-8") as f:
            text = f.read()
        with open(manifest, "w", encoding="utf-8") as f:
            f.write(text.replace("\tscripts.segno\t", "\tscripts.nosuchsign\t"))
        r = run(os.path.join(self.tmp, "out"), manifest)
        self.assertEqual(r.returncode, 1)
        self.assertIn("scripts.nosuchsign", r.stderr)
        self.assertIn("segno", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "out", FONT)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
