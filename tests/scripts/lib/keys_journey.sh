# The keys-only and pad-only journey through the title, the hub, level 101, the victory
# dialog, the hub and out of the title; sourced, not run. Its runs last 4700 frames, the
# victory dialog stands at 3850 and the hub again at 4050. keys_journey_inputs DIR writes
# DIR/keys.txt and DIR/pad.txt; keys_journey_check DIR checks DIR/keys.jsonl and DIR/pad.jsonl.
# keys_journey_data BIN DATA WORK: a player's folder DATA past the tutorial with 101 cleared
# once, seeded through the store tool's server (its replies in WORK/serve.txt).
keys_journey_data() {
  local bin="$1" data="$2" work="$3"
  mkdir -p "$data"
  printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$data/settings.json"
  printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
    '{"type":1,"body":{"n_user_id":1,"n_money":20,"n_scene_id":101,"n_star_num":1,"n_equip_num":0,"n_item_num":0}}' \
    | "$bin/quorel-tool" serve --db "$data/serverdata.db" > "$work/serve.txt"
  grep -q '"n_scene_id":102' "$work/serve.txt" || { echo "could not seed the store"; cat "$work/serve.txt"; exit 1; }
}

keys_journey_inputs() {
  local work="$1"
  key() { printf '%d key %s down\n%d key %s up\n' "$1" "$2" $(($1 + 1)) "$2"; }
  pad() { printf '%d pad %s down\n%d pad %s up\n' "$1" "$2" $(($1 + 2)) "$2"; }
  # Level 101 is fought to its kills (tests/scripts/lib/fight), by keys and by the pad.
  . "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
  {
    key 300 Return                              # title: start
    key 700 Left; key 710 Up; key 720 Return    # hub: from PLAY left to the side panel, up to 1-1
    fight 900 3350
    key 3900 Return                             # victory: go on
    key 4100 Escape                             # hub: back to the title
    key 4300 Escape                             # title: leave
  } > "$work/keys.txt"
  {
    echo "5 pad plug"
    pad 300 a
    pad 700 dpleft; pad 710 dpup; pad 720 a
    fight_pad 910 1250
    echo "1260 pad unplug"                      # pulled out mid-level: the level pauses
    echo "1310 pad plug"
    pad 1330 start                              # the pause dialog's back: resume
    fight_pad 1350 3700
    pad 3900 a                                  # victory: go on
    pad 4100 b                                  # hub: back
    pad 4300 b                                  # title: leave
  } > "$work/pad.txt"
}

keys_journey_check() {
  python3 - "$1" <<'PY'
import json, sys
work = sys.argv[1]
for run in ("keys", "pad"):
    events = [json.loads(l) for l in open("%s/%s.jsonl" % (work, run))]
    scenes = [e["name"] for e in events if e["event"] == "scene"]
    assert scenes == ["CUIQuorelLogoScene", "CUIStartgameScene", "CUIInteractiveScene", "CLoadRessLayer",
                      "CGameScene", "CTinyScene", "CTinyScene", "CGameScene", "CUIInteractiveScene",
                      "CUIStartgameScene"], (run, scenes)
    starts = [(e["level"], e["section"]) for e in events if e["event"] == "level_start"]
    assert starts == [(101, 1), (101, 2)], (run, "the hub's 1-1, chosen by key", starts)
    ends = [e for e in events if e["event"] == "level_end"]
    assert len(ends) == 1 and ends[0]["win"], (run, ends)
    victory = [e for e in events if e["event"] == "dialog" and e["name"] == "victory"]
    assert len(victory) == 1, (run, victory)
    hub = [e["frame"] for e in events if e["event"] == "scene" and e["name"] == "CUIInteractiveScene"]
    assert victory[0]["frame"] < 3850 < hub[1], (run, "the victory dialog waits for its key", victory, hub)
    life = [e["name"] for e in events if e["event"] == "lifecycle"]
    assert life[-1] == "end", (run, "the title's exit ended the game", life)
    last = max(e["frame"] for e in events)
    assert last < 4400, (run, "ended at the title, not by --frames", last)
    if run == "pad":
        assert life == ["pad_added", "pad_removed", "pad_added", "end"], life
        pulled = next(e["frame"] for e in events if e.get("name") == "pad_removed")
        paused = [e for e in events if e["event"] == "dialog" and e["name"] == "shezhi1"]
        assert len(paused) == 1 and paused[0]["frame"] == pulled, ("a pull pauses the level", paused, pulled)
        resumed = [e for e in events if e["event"] == "button" and e["name"] == "resume"]
        assert len(resumed) == 1 and resumed[0]["frame"] > pulled, resumed
        # What the pad held was let go when it was pulled, and held again after.
        moves = [(e["frame"], e["touch"]) for e in events if e["event"] == "button" and e["name"] == "move"]
        assert (pulled, "up") in moves and any(f > pulled and t == "down" for f, t in moves), moves
print("ok")
PY
}
