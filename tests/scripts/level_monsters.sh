#!/usr/bin/env bash
# Monsters are placed at the centre of their map objects, so in every level each object
# must be the monster's body (table size times scale) standing on a ground line or on the
# top of a box: a smaller one puts a walker's feet inside the ground (a boss started half
# buried) and a taller one drops it from the air.
set -eu
src="${QUOREL_SOURCE:?}/content"
python3 - "$src" <<'PY'
import csv, glob, sys
import xml.etree.ElementTree as ET
root = sys.argv[1]

def table(name):
    rows = list(csv.reader(open("%s/data/%s.csv" % (root, name), newline="")))
    return {r[0]: dict(zip(rows[0], r)) for r in rows[3:] if r}

monsters, props = table("monster"), table("monster_property")
faults, checked = [], 0
for tmx in sorted(glob.glob("%s/ress/scene/scene_*.tmx" % root)):
    map_ = ET.parse(tmx).getroot()
    grounds = []
    for group in map_.iter("objectgroup"):
        for o in group.iter("object"):
            line = o.find("polyline")
            if group.get("name") != "Box":
                continue
            x0, y0 = float(o.get("x")), float(o.get("y"))
            if o.get("name") == "ground" and line is not None:
                pts = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
                grounds.append([(x0 + a, y0 + b) for a, b in pts])
            elif line is None:
                grounds.append([(x0, y0), (x0 + float(o.get("width", 0)), y0)])  # a box's top
    for group in map_.iter("objectgroup"):
        kind = group.get("name")
        if kind not in ("Monster", "Boss", "QRMonsterandLock"):
            continue
        for o in group.iter("object"):
            name = o.get("name") or ""
            if kind == "QRMonsterandLock" and name in ("radius", "lockL", "lockR"):
                continue
            where = "%s: %s object %s (monster %s)" % (tmx.rsplit("/", 1)[1], kind, o.get("id"), name)
            m = monsters.get(name)
            if m is None:
                faults.append(where + ": no such monster")
                continue
            p = props[m["property_id"]]
            scale = float(m["scale"])
            w, h = float(p["wide"]) * scale, float(p["high"]) * scale
            x, y, ow, oh = (float(o.get(k, 0)) for k in ("x", "y", "width", "height"))
            checked += 1
            if (ow, oh) != (w, h):
                faults.append(where + ": %gx%g, the body is %gx%g" % (ow, oh, w, h))
            if p["bodytype"] == "1":
                continue  # flyers hover
            cx = x + ow / 2
            under = [ay + (by - ay) * (cx - ax) / (bx - ax)
                     for line in grounds for (ax, ay), (bx, by) in zip(line, line[1:])
                     if bx != ax and min(ax, bx) <= cx <= max(ax, bx)]
            if not under:
                faults.append(where + ": no ground under it")
            elif min(abs(u - (y + oh)) for u in under) > 0.5:
                faults.append(where + ": feet at %g, the surfaces under it at %s" % (y + oh, sorted(under)))
assert checked >= 10, "the level's monsters were found: %d" % checked
assert not faults, "\n".join(faults)
print("%d monster objects fit their bodies" % checked)
PY
echo ok
