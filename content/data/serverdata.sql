-- The player's store. The build turns this into data/serverdata.db, which the game copies
-- into the writable folder on first start. All values are integers.
-- AUTOINCREMENT keys: a later insert always gets a larger key, even after deletions, so the
-- newest row is the last one in key order.

-- One row per player, found again by the device's player id.
CREATE TABLE qr_user (
    user_id  INTEGER PRIMARY KEY AUTOINCREMENT,
    ssid     INTEGER NOT NULL UNIQUE,
    csv_id   INTEGER NOT NULL DEFAULT 0,
    hp_max   INTEGER NOT NULL DEFAULT 0,
    money    INTEGER NOT NULL DEFAULT 0 CHECK (money >= 0),
    -- A new player's gems: enough for one upgrade of the starting gun and a revival,
    -- so that the gem shop is met before it is needed.
    gem      INTEGER NOT NULL DEFAULT 30 CHECK (gem >= 0),
    scene_id INTEGER NOT NULL DEFAULT 0
);

-- One row per owned weapon; slotNo -1 means in no slot.
CREATE TABLE qr_equip (
    equip_id   INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id    INTEGER NOT NULL REFERENCES qr_user (user_id),
    csv_id     INTEGER NOT NULL,
    level      INTEGER NOT NULL DEFAULT 1 CHECK (level >= 1),
    slotNo     INTEGER NOT NULL DEFAULT -1 CHECK (slotNo BETWEEN -1 AND 4),
    fitted     INTEGER NOT NULL DEFAULT 0 CHECK (fitted IN (0, 1)),
    bullet_num INTEGER NOT NULL DEFAULT 0 CHECK (bullet_num >= 0)
);
CREATE INDEX qr_equip_user ON qr_equip (user_id, csv_id);

-- One row per owned item kind.
CREATE TABLE qr_item (
    item_id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES qr_user (user_id),
    csv_id  INTEGER NOT NULL,
    level   INTEGER NOT NULL DEFAULT 1 CHECK (level >= 1),
    num     INTEGER NOT NULL DEFAULT 0 CHECK (num >= 0)
);
CREATE INDEX qr_item_user ON qr_item (user_id, csv_id);

-- Best result per player and scene.
CREATE TABLE qr_star (
    user_id  INTEGER NOT NULL REFERENCES qr_user (user_id),
    scene_id INTEGER NOT NULL,
    star_num INTEGER NOT NULL CHECK (star_num BETWEEN 1 AND 3),
    PRIMARY KEY (user_id, scene_id)
);

-- The order of logins, so that a player whose settings are lost continues as the one who
-- played last. Stores made before this table get it when the server first opens them.
CREATE TABLE qr_login (
    user_id INTEGER PRIMARY KEY REFERENCES qr_user (user_id),
    seq     INTEGER NOT NULL
);
