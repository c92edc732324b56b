"""Pictures of the playtest, drawn from the sections' tile maps with the standard library
alone: each section as one picture with the marks of the runs, a contact sheet of them all,
and the campaign's curve."""
import os
import struct
import xml.etree.ElementTree as ET
import zlib

# One colour per thing on the map, and per cause of a mark.
SKY = (34, 40, 52)
GROUND = (150, 120, 80)
EARTH = (74, 62, 48)
SOLID = (120, 120, 128)
ONEWAY = (196, 150, 90)
DEATH = (150, 40, 40)
LIFT = (70, 200, 220)
PORTAL = (220, 80, 220)
LOCK = (230, 200, 60)
MONSTER = (240, 140, 60)
BOSS = (255, 60, 60)
PICKUP = (90, 230, 120)
START = (250, 250, 250)
TEXT = (235, 235, 235)
MARKS = {"pit": (80, 140, 255), "monster": (255, 60, 60), "clock": (255, 170, 0), "stall": (255, 240, 80)}

# 5 x 7 letters, a row a string, for captions and axes.
FONT = {
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11110 00001 00001 01110 00001 00001 11110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11100 10010 10001 10001 10001 10010 11100",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "-": "00000 00000 00000 11111 00000 00000 00000", ".": "00000 00000 00000 00000 00000 01100 01100",
    ":": "00000 01100 01100 00000 01100 01100 00000", "/": "00001 00010 00010 00100 01000 01000 10000",
    "%": "11001 11010 00010 00100 01000 01011 10011", "(": "00010 00100 01000 01000 01000 00100 00010",
    ")": "01000 00100 00010 00010 00010 00100 01000", " ": "00000 00000 00000 00000 00000 00000 00000",
}


class Canvas:
    def __init__(self, w, h, colour=SKY):
        self.w, self.h = w, h
        self.px = bytearray(bytes(colour) * (w * h))

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(c)

    def rect(self, x0, y0, x1, y1, c, fill=True):
        x0, x1 = sorted((int(round(x0)), int(round(x1))))
        y0, y1 = sorted((int(round(y0)), int(round(y1))))
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.w - 1, x1), min(self.h - 1, y1)
        if x1 < x0 or y1 < y0:
            return
        if fill:
            row = bytes(c) * (x1 - x0 + 1)
            for y in range(y0, y1 + 1):
                i = (y * self.w + x0) * 3
                self.px[i:i + len(row)] = row
        else:
            for x in range(x0, x1 + 1):
                self.set(x, y0, c)
                self.set(x, y1, c)
            for y in range(y0, y1 + 1):
                self.set(x0, y, c)
                self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        r = width // 2
        for i in range(n + 1):
            t = i / n
            x, y = int(round(x0 + (x1 - x0) * t)), int(round(y0 + (y1 - y0) * t))
            for dx in range(-r, width - r):
                for dy in range(-r, width - r):
                    self.set(x + dx, y + dy, c)

    def cross(self, x, y, c, size=5):
        self.line(x - size, y - size, x + size, y + size, c, 2)
        self.line(x - size, y + size, x + size, y - size, c, 2)

    def ring(self, x, y, c, r=6):
        for i in range(48):
            import math
            a = i * math.pi / 24
            self.set(int(round(x + r * math.cos(a))), int(round(y + r * math.sin(a))), c)
            self.set(int(round(x + (r - 1) * math.cos(a))), int(round(y + (r - 1) * math.sin(a))), c)

    def text(self, x, y, s, c=TEXT, scale=1):
        for ch in s.upper():
            glyph = FONT.get(ch, FONT[" "])
            for gy, row in enumerate(glyph.split()):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1,
                                  y + gy * scale + scale - 1, c)
            x += 6 * scale

    def paste(self, other, x0, y0):
        for y in range(other.h):
            if not 0 <= y0 + y < self.h:
                continue
            w = min(other.w, self.w - x0)
            if w <= 0:
                return
            i = ((y0 + y) * self.w + x0) * 3
            j = y * other.w * 3
            self.px[i:i + w * 3] = other.px[j:j + w * 3]

    def scaled(self, factor):
        w, h = max(1, int(self.w * factor)), max(1, int(self.h * factor))
        out = Canvas(w, h)
        for y in range(h):
            sy = min(self.h - 1, int(y / factor))
            for x in range(w):
                sx = min(self.w - 1, int(x / factor))
                i = (sy * self.w + sx) * 3
                j = (y * w + x) * 3
                out.px[j:j + 3] = self.px[i:i + 3]
        return out

    def save(self, path):
        raw = b"".join(b"\0" + bytes(self.px[y * self.w * 3:(y + 1) * self.w * 3]) for y in range(self.h))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def read_map(path):
    """The objects of a section's map, in level pixels with y up."""
    root = ET.parse(path).getroot()
    w = int(root.get("width")) * int(root.get("tilewidth"))
    h = int(root.get("height")) * int(root.get("tileheight"))
    groups = {}
    for g in root.findall("objectgroup"):
        for o in g.findall("object"):
            x, y = float(o.get("x")), float(o.get("y"))
            ow, oh = float(o.get("width", 0)), float(o.get("height", 0))
            item = {"name": o.get("name", ""), "type": o.get("type", ""), "x": x, "y": h - y - oh, "w": ow, "h": oh}
            pl = o.find("polyline")
            if pl is not None:
                item["points"] = [(x + float(a), h - (y + float(b)))
                                  for a, b in (p.split(",") for p in pl.get("points").split())]
            groups.setdefault(g.get("name"), []).append(item)
    return w, h, groups


def draw_section(tmx, title, deaths, stalls):
    w, h, g = read_map(tmx)
    scale = min(1.0, 1400.0 / w)
    top = 18
    c = Canvas(int(w * scale) + 1, int(h * scale) + top + 1)
    X = lambda x: x * scale
    Y = lambda y: top + (h - y) * scale
    for o in g.get("DeathZone", []):
        if o["name"] == "death":
            c.rect(X(o["x"]), Y(o["y"]), X(o["x"] + o["w"]), Y(o["y"] + max(o["h"], 6)), DEATH)
    for o in g.get("QRMonsterandLock", []):
        if o["name"] == "radius":
            c.rect(X(o["x"]), Y(o["y"]), X(o["x"] + o["w"]), Y(o["y"] + o["h"]), LOCK, fill=False)
    # The ground: filled below its lines, so that pits read as gaps.
    segments = []
    for o in g.get("Box", []):
        pts = o.get("points", [])
        segments += [(a, b) for a, b in zip(pts, pts[1:]) if a[0] != b[0]]
    for px in range(c.w):
        wx = px / scale
        tops = [a[1] + (b[1] - a[1]) * (wx - a[0]) / (b[0] - a[0]) for a, b in segments
                if min(a[0], b[0]) <= wx <= max(a[0], b[0])]
        if tops:
            c.rect(px, Y(max(tops)), px, c.h - 1, EARTH)
    for o in g.get("Box", []):
        if "points" in o:
            pts = o["points"]
            for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
                c.line(X(x0), Y(y0), X(x1), Y(y1), GROUND, 3)
        else:
            colour = SOLID if o["type"] in ("0", "") else ONEWAY
            c.rect(X(o["x"]), Y(o["y"]), X(o["x"] + o["w"]), Y(o["y"] + o["h"]), colour)
    for o in g.get("MoveDirFloor", []):
        parts = o["type"].split("/")
        vertical, low, high = parts[0] != "0", float(parts[1]), float(parts[2])
        cx, cy = o["x"] + o["w"] / 2, o["y"] + o["h"] / 2
        if vertical:
            c.line(X(cx), Y(cy + low), X(cx), Y(cy + high), LIFT, 1)
        else:
            c.line(X(cx + low), Y(cy), X(cx + high), Y(cy), LIFT, 1)
        c.rect(X(o["x"]), Y(o["y"]), X(o["x"] + o["w"]), Y(o["y"] + o["h"]), LIFT)
    for o in g.get("PortalBox", []):
        c.rect(X(o["x"]), Y(o["y"]), X(o["x"] + o["w"]), Y(o["y"] + o["h"]), PORTAL, fill=False)
    for o in g.get("PickupPoint", []):
        c.rect(X(o["x"]), Y(o["y"]), X(o["x"] + o["w"]), Y(o["y"] + o["h"]), PICKUP)
    for group in ("Monster", "Boss", "QRMonsterandLock"):
        for o in g.get(group, []):
            if group == "QRMonsterandLock" and "/" not in o["type"]:
                continue
            if group == "Monster" and "/" in o["type"]:
                continue
            if group == "Boss":
                c.rect(X(o["x"]), Y(o["y"]), X(o["x"] + o["w"]), Y(o["y"] + o["h"]), BOSS)
            else:
                # A monster: a dot at its middle; one of a lock's waves, hollow.
                cx, cy = X(o["x"] + o["w"] / 2), Y(o["y"] + o["h"] / 2)
                c.rect(cx - 3, cy - 3, cx + 3, cy + 3, MONSTER, fill=group == "Monster")
    for o in g.get("Born", []):
        c.rect(X(o["x"]), Y(o["y"]), X(o["x"] + o["w"]), Y(o["y"] + o["h"]), START, fill=False)
    for d in deaths:
        c.cross(X(d["x"]), Y(d["y"]), MARKS.get(d["cause"], TEXT))
    for s in stalls:
        c.ring(X(s["x"]), Y(s["y"]), MARKS["stall"])
    c.rect(0, 0, c.w - 1, top - 2, (20, 24, 32))
    c.text(4, 5, title)
    x = c.w - 6 * 40
    for cause in ("pit", "monster", "clock", "stall"):
        c.rect(x, 5, x + 6, 11, MARKS[cause])
        c.text(x + 9, 5, cause)
        x += 9 + 6 * (len(cause) + 2)
    return c


def contact_sheet(pictures, columns=2, width=700):
    cells = []
    for title, pic in pictures:
        cells.append(pic.scaled(width / pic.w))
    rows = (len(cells) + columns - 1) // columns
    heights = [max(cell.h for cell in cells[r * columns:(r + 1) * columns]) for r in range(rows)]
    sheet = Canvas(columns * (width + 8) + 8, sum(heights) + 8 * (rows + 1), (12, 14, 18))
    y = 8
    for r in range(rows):
        for k, cell in enumerate(cells[r * columns:(r + 1) * columns]):
            sheet.paste(cell, 8 + k * (width + 8), y)
        y += heights[r] + 8
    return sheet


def curve(levels, rows, path):
    """Per level, the bot's time, deaths and coins: three panels over the levels."""
    bot = [r for r in rows if r["strategy"] == "play"]
    ids = [lv["id"] for lv in levels]
    if not ids or not bot:
        return
    series = []
    for key, label, colour in (("seconds", "TIME (S)", (120, 200, 255)), ("deaths", "DEATHS", (255, 90, 90)),
                               ("coins", "COINS", (255, 210, 80))):
        values = []
        for lid in ids:
            mine = [r[key] for r in bot if r["level"] == lid]
            values.append(sum(mine) / len(mine) if mine else 0.0)
        series.append((label, colour, values))
    pw, ph, left = 900, 170, 60
    c = Canvas(left + pw + 30, 30 + len(series) * (ph + 40), (20, 24, 32))
    c.text(left, 8, "CAMPAIGN CURVE: THE BOT PER LEVEL (MEAN OF ITS RUNS)", scale=2)
    for k, (label, colour, values) in enumerate(series):
        y0 = 40 + k * (ph + 40)
        top = max(values) or 1.0
        c.rect(left, y0, left + pw, y0 + ph, (50, 56, 70), fill=False)
        c.text(6, y0, label)
        c.text(6, y0 + 10, "%.0f" % top)
        c.text(6, y0 + ph - 7, "0")
        step = pw / max(1, len(ids) - 1)
        pts = [(left + i * step, y0 + ph - ph * v / top) for i, v in enumerate(values)]
        for (x0, yy0), (x1, yy1) in zip(pts, pts[1:]):
            c.line(x0, yy0, x1, yy1, colour, 2)
        for i, (x, y) in enumerate(pts):
            c.rect(x - 3, y - 3, x + 3, y + 3, colour)
            c.text(int(x) - 8, y0 + ph + 4, str(ids[i]))
            c.text(int(x) + 5, int(y) - 10, "%.0f" % values[i] if values[i] >= 10 else "%.1f" % values[i])
    c.save(path)


def draw_all(root, out, levels, rows):
    folder = os.path.join(out, "levels")
    os.makedirs(folder, exist_ok=True)
    pictures = []
    for lv in levels:
        mine = [r for r in rows if r["level"] == lv["id"]]
        for i, tmx in enumerate(lv["sections"], start=1):
            deaths = [d for r in mine for d in r["death_marks"] if d["section"] == i]
            stalls = [r["stall_mark"] for r in mine
                      if r["stall_mark"] and r["stall_mark"]["section"] == i and r["longest_stall"] >= 10]
            title = "%d-%d %s: %d deaths, %d long stalls in %d runs" % (lv["id"], i, lv["name"], len(deaths),
                                                                       len(stalls), len(mine))
            pic = draw_section(os.path.join(root, "content", "ress", "scene", tmx + ".tmx"), title, deaths, stalls)
            pic.save(os.path.join(folder, "%d_%d.png" % (lv["id"], i)))
            pictures.append((title, pic))
    if pictures:
        contact_sheet(pictures).save(os.path.join(out, "contact_sheet.png"))
    curve(levels, rows, os.path.join(out, "campaign_curve.png"))
