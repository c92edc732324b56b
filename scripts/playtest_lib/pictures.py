"""Pictures of the playtest (filled in below)."""


def draw_all(root, out, levels, rows):
    pass
