"""Running tallowmere-tool for the rhythm figures (bar_fill.py,
inject_rhythm.py): a read, and `correct-rhythm --bars` bar by bar."""
import json
import os
import subprocess


def run(tool, args):
    done = subprocess.run([tool] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = done.stdout.decode(errors="replace").strip().splitlines()
    if done.returncode != 0 or not lines:
        raise RuntimeError("%s %s failed: %s" % (os.path.basename(tool), " ".join(args),
                                                 done.stderr.decode(errors="replace")[-500:]))
    return json.loads(lines[-1])


def read(tool, page, out, advanced):
    run(tool, ["read", page, out] + (["--advanced"] if advanced else []))


def bars(tool, opt, out, extra=()):
    """The correct-rhythm summary and its bars as {(stave, bar): (fitBefore,
    fitAfter, bytesBefore, bytesAfter)}."""
    j = run(tool, ["correct-rhythm", opt, out, "--bars"] + list(extra))
    return j, {(b[0], b[1]): (bool(b[2]), bool(b[3]), b[4], b[5]) for b in j["barList"]}
