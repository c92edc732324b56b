"""Reading what a headless run left behind: its trace, its store and small pictures."""
import json
import sqlite3
import struct
import zlib

from pngread import png


class Trace:
    def __init__(self, path):
        with open(path) as f:
            self.events = [json.loads(line) for line in f]
        problems = self.of("problem") + self.of("level_error")
        assert not problems, (path, problems)

    def of(self, event, **keys):
        """The events named `event` whose keys hold the given values, in order."""
        return [e for e in self.events if e["event"] == event and all(e.get(k) == v for k, v in keys.items())]

    def scenes(self, after=-1):
        return [e["name"] for e in self.of("scene") if e["frame"] > after]

    def starts(self):
        return [(e["level"], e["section"]) for e in self.of("level_start")]

    def replies(self, kind):
        return [e["body"] for e in self.of("reply", type=kind)]

    def requests(self, kind):
        return [e["body"] for e in self.of("request", type=kind)]

    def first(self, event, after=-1, **keys):
        found = [e for e in self.of(event, **keys) if e["frame"] > after]
        assert found, ("no %s after frame %d" % (event, after), keys)
        return found[0]

    def last(self, event, before, **keys):
        found = [e for e in self.of(event, **keys) if e["frame"] < before]
        assert found, ("no %s before frame %d" % (event, before), keys)
        return found[-1]


class Store:
    def __init__(self, path):
        self.db = sqlite3.connect(path)

    def one(self, sql, *args):
        """The first row of a query, or None."""
        return self.db.execute(sql, args).fetchone()

    def all(self, sql, *args):
        return self.db.execute(sql, args).fetchall()


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG; slow, for small
    pictures (crops and shrunk screens)."""
    w, h, bpp, raw = png(path)
    return w, h, [[tuple(line[x * bpp:x * bpp + 3]) for x in range(w)] for line in raw]


def write_png(path, rows):
    """An RGB PNG of rows of (r, g, b) tuples."""
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
