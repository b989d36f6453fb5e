"""Note values of the page's note records: for the true heads that a live
found head matches (same stave, same pitch position, half the true head's
columns covered), how often the found value, stem direction and beam group
are right.

Truth heads carry "value" (the records' duration code: 7 semibreve, 6 minim,
5 crotchet, 4 quaver, 3 semiquaver, 2 and below shorter), "up" (the stem
goes up; None without a stem) and "group" (the ids of the heads beamed with
it, None when not beamed); `truth_heads` makes them from a page's truth,
engraved (tools/engrave/make-corpus) or drawn (pagegen beams). Found heads
are note records brought to page staves (`found_notes`): "stave", "p",
"left", "right", "type", "tailDown", "beamed", "beamRight", "key" (their
own index), and "group" (the keys of the notes of their beam chain: a
beamed chord with `beamRight` starts one, beamed chords after it on the
stave with the same stem direction continue it).

A head's beam group is right when both sides agree that it is not beamed,
or when its found group holds exactly the found heads matched to its true
group's heads and its value is right (members and levels)."""
from matchers.common import figures, overlap, pair


# ------------------------------------------------------------------ truth

def _stem_of(head, stems, spacing):
    """The stem touching a head: its columns meet the head's, and it runs
    from the head's row away from it; the nearest such."""
    best, best_d = None, None
    for si, s in enumerate(stems):
        if s["right"] < head["left"] - 2 or s["left"] > head["right"] + 2:
            continue
        if s.get("stave", head.get("stave")) != head.get("stave") and "stave" in s:
            continue
        row = head["row"]
        if not (s["top"] - spacing <= row <= s["bottom"] + spacing):
            continue
        # A chord's heads all lie along its stem.
        d = 0 if s["top"] <= row <= s["bottom"] else min(abs(row - s["top"]), abs(row - s["bottom"]))
        if d > spacing:
            continue
        if best_d is None or d < best_d:
            best, best_d = si, d
    return best


def _beam_row(b, col):
    (r0, c0), (r1, c1) = b["left"], b["right"]
    if c1 == c0:
        return r0
    return r0 + (r1 - r0) * (col - c0) / (c1 - c0)


def _beams_at(stem, up, beams, spacing):
    """Beams (indices) that meet a stem's far end."""
    col = (stem["left"] + stem["right"]) / 2.0
    out = []
    for bi, b in enumerate(beams):
        lo, hi = sorted((b["left"][1], b["right"][1]))
        if not (lo - 3 <= col <= hi + 3):
            continue
        r = _beam_row(b, col)
        end = stem["top"] if up else stem["bottom"]
        reach = 2.5 * spacing
        if (up and end - 3 <= r <= end + reach) or (not up and end - reach <= r <= end + 3):
            out.append(bi)
    return out


def truth_heads(truth):
    """The page's true heads with value, stem direction and beam group."""
    page_heads = truth.get("heads", [])
    stems = truth.get("stems", [])
    beams = truth.get("beams", [])
    staves = truth.get("staves", [])

    def spacing(k):
        if 0 <= k < len(staves):
            s = staves[k]
            if "spacing" in s:
                return float(s["spacing"])
        return 20.0 * truth.get("dpi", 300) / 300.0

    value, grace = {}, set()
    for n in truth.get("notes", []):
        if n.get("grace", "0") != "0":
            grace.add(n["head"])
            continue
        value[n["head"]] = 7 - int(n["log"])
    heads = []
    for i, h in enumerate(page_heads):
        hid = h.get("id", i)
        if hid not in grace and h.get("type") != 4:
            heads.append(dict(h, id=hid))
    # Stem of each head and its direction.
    stem_of = {}
    for h in heads:
        if "stem" in h and h["stem"] is not None and h["stem"] >= 0:
            si = h["stem"]
        else:
            si = _stem_of(h, stems, spacing(h.get("stave", 0)))
        if si is None:
            continue
        s = stems[si]
        up = s.get("up")
        if up is None:
            up = h["row"] > (s["top"] + s["bottom"]) / 2.0
        stem_of[h["id"]] = (si, bool(up))
    # Beams meeting each stem; stems joined by whole beams form groups.
    if beams and all("stems" in b for b in beams):
        beams_of = {}
        for bi, b in enumerate(beams):
            for si in b["stems"]:
                beams_of.setdefault(si, []).append(bi)
    else:
        beams_of = {}
        for si, s in enumerate(stems):
            ups = [u for (k, u) in stem_of.values() if k == si]
            if not ups:
                continue
            beams_of[si] = _beams_at(s, ups[0], beams, spacing(s.get("stave", 0)))
    parent = list(range(len(stems)))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    by_beam = {}
    for si, bl in beams_of.items():
        for bi in bl:
            if not beams[bi].get("half"):
                by_beam.setdefault(bi, []).append(si)
    for members in by_beam.values():
        for si in members[1:]:
            parent[find(si)] = find(members[0])
    groups = {}
    for hid, (si, _) in stem_of.items():
        if any(not beams[bi].get("half") for bi in beams_of.get(si, [])):
            groups.setdefault(find(si), set()).add(hid)
    out = []
    for h in heads:
        st = stem_of.get(h["id"])
        v = value.get(h["id"])
        if v is None:
            # Drawn pages: solid heads take their beams' count, others their type.
            if h.get("type", 0) == 0:
                v = 5 - len(beams_of.get(st[0], [])) if st else 5
            else:
                v = {1: 6, 2: 7, 3: 8}.get(h.get("type"), 5)
        grp = None
        if st is not None:
            g = groups.get(find(st[0]))
            if g and len(g) > 1:
                grp = frozenset(g)
        out.append(dict(h, value=v, up=None if st is None else st[1], group=grp))
    return out


# ------------------------------------------------------------------ found

def found_notes(records):
    """Live note records of every group ("groups", as `read --records` and
    `records --all` write them) or of the one a `records` line holds
    ("group"), on page staves, with their beam chains."""
    staves = records.get("staves", [])
    if "groups" in records and all("first" in g for g in records["groups"]):
        groups = [(staves[g["first"]]["group"], g) for g in records["groups"]]
    elif "groups" in records:
        systems = sorted(set(s["group"] for s in staves))
        groups = list(zip(systems, records["groups"]))
    else:
        first = records.get("first", 0)
        groups = [(staves[first]["group"] if first < len(staves) else 0, records["group"])]
    notes = []
    for system, g in groups:
        place = {s["ingroup"] - 1: i for i, s in enumerate(staves) if s["group"] == system}
        for n in g["notes"]:
            if n.get("dodgy", 0) > 5 or n["stave"] not in place:
                continue
            notes.append(dict(n, stave=place[n["stave"]], p=16 - n["pos"], left=n["x1"], right=n["x2"],
                              key=len(notes)))
    # Chords: heads of one stave and stem direction whose columns meet.
    chains = {}
    for n in notes:
        chains.setdefault((n["stave"], n.get("tailDown", 0)), []).append(n)
    for key, members in chains.items():
        members.sort(key=lambda n: (n["left"], n["key"]))
        chords = []
        for n in members:
            if chords and n["left"] < chords[-1][-1]["right"]:
                chords[-1].append(n)
            else:
                chords.append([n])
        # A beamed chord with beamRight starts a group; beamed chords
        # without it continue the group (as the score builder reads them).
        group = None
        for chord in chords:
            beamed = any(n.get("beamed") for n in chord)
            start = any(n.get("beamed") and n.get("beamRight") for n in chord)
            if not beamed:
                group = None
            elif start or group is None:
                group = []
            if group is not None:
                group.extend(n["key"] for n in chord)
            for n in chord:
                n["group"] = group
    for n in notes:
        g = n.get("group")
        n["group"] = frozenset(g) if g and len(g) > 1 else None
    return notes


# ------------------------------------------------------------------ match

def _near(t, f):
    if t.get("stave") != f.get("stave") or t.get("p") != f.get("p"):
        return None
    w = t["right"] - t["left"]
    if 2 * overlap(t["left"], t["right"], f["left"], f["right"]) < w:
        return None
    return abs((t["left"] + t["right"]) - (f["left"] + f["right"])) / 2.0


def match(truth, found, page):
    pairs = pair(truth, found, _near)
    found_of = {truth[ti]["id"]: found[fi]["key"] for ti, fi in pairs}
    value_ok = stem_ok = stem_n = group_ok = beamed_n = beamed_ok = 0
    wrong = {}
    for ti, fi in pairs:
        t, f = truth[ti], found[fi]
        v = t["value"] == f["type"]
        value_ok += v
        if not v:
            k = "%s->%s" % (t["value"], f["type"])
            wrong[k] = wrong.get(k, 0) + 1
        if t["up"] is not None:
            stem_n += 1
            stem_ok += (not f.get("tailDown")) == t["up"]
        if t["group"] is None:
            g = f["group"] is None
        else:
            want = frozenset(found_of[h] for h in t["group"] if h in found_of)
            g = f["group"] == want and v
            beamed_n += 1
            beamed_ok += g
        group_ok += g
    n = len(pairs)

    def share(a, b):
        return round(a / b, 4) if b else 1.0

    return figures(truth, found, pairs, value=share(value_ok, n), stem=share(stem_ok, stem_n),
                   beam_groups=share(group_ok, n), beamed_heads=beamed_n, beamed_right=share(beamed_ok, beamed_n),
                   counts={"value": value_ok, "stem": stem_ok, "stem_of": stem_n, "groups": group_ok},
                   wrong_values=dict(sorted(wrong.items())))
