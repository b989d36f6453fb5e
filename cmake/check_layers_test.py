#!/usr/bin/env python3
"""Shows that check_layers.py fails on each kind of fault it is there for.

  check_layers_test.py CHECKER

Builds a small tree in a scratch folder for every case (a table, two
libraries and their files), runs the checker on it and expects its status
and its message. Status 0 when every case is caught as it should be.
"""
import os
import subprocess
import sys
import tempfile

TABLE = '0 src/host\n1 src/document\n2 src/export\n3 src/Code/Varden only src/host\n'
LIBS = ('tm_host\tsrc/host\t\n'
        'tm_document\tsrc/document\ttm_host\n'
        'tm_export\tsrc/export\ttm_document\n'
        'tm_varden\tsrc/Code/Varden\ttm_host\n')
BASE = {
    'src/host/H.h': '',
    'src/document/D.h': '#include "host/H.h"\n',
    'src/export/E.h': '#include "document/D.h"\n',
    'src/Code/Varden/V.h': '#include "host/H.h"\n',
}
CASES = [
    ('the tree as it should be', {}, LIBS, 0, 'layers hold'),
    ('an upward include', {'src/document/D.cpp': '#include "export/E.h"\n'}, LIBS, 1,
     'includes export/E.h of layer 2 (src/export) from layer 1 (src/document)'),
    ('the engine outside its list', {'src/Code/Varden/V.cpp': '#include "document/D.h"\n'}, LIBS, 1,
     'src/Code/Varden may include only src/host'),
    ('a folder not in the table', {'src/other/O.cpp': ''}, LIBS, 1, 'not in cmake/layers.txt'),
    ('a CMake cycle', {}, LIBS.replace('tm_document\tsrc/document\ttm_host',
                                       'tm_document\tsrc/document\ttm_host;tm_export'), 1,
     'CMake dependency cycle'),
    ('a library named only to reach a third', {},
     LIBS.replace('tm_export\tsrc/export\ttm_document', 'tm_export\tsrc/export\ttm_document;tm_host'),
     1, 'tm_export names tm_host in CMake but includes none of its headers'),
    ('an include without its CMake dependency', {},
     LIBS.replace('tm_export\tsrc/export\ttm_document', 'tm_export\tsrc/export\t'), 1,
     'tm_export includes headers of tm_document but does not name it in CMake'),
]


def main():
    checker = sys.argv[1]
    failures = 0
    for name, extra, libs, want_status, want_text in CASES:
        with tempfile.TemporaryDirectory(prefix='tm-layers-') as root:
            os.makedirs(os.path.join(root, 'cmake'))
            with open(os.path.join(root, 'cmake', 'layers.txt'), 'w') as f:
                f.write(TABLE)
            for rel, text in {**BASE, **extra}.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), 'w') as f:
                    f.write(text)
            with open(os.path.join(root, 'libraries.txt'), 'w') as f:
                f.write(libs)
            run = subprocess.run([sys.executable, checker, root, os.path.join(root, 'libraries.txt')],
                                 capture_output=True, text=True)
            if run.returncode != want_status or want_text not in run.stdout:
                failures += 1
                print('%s: status %d, wanted %d with "%s"; it said:\n%s'
                      % (name, run.returncode, want_status, want_text, run.stdout))
    print('%d of %d cases as expected' % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
