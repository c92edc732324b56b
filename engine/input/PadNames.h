/*
 * Holds the name tables that tie scripts and settings to gamepad controls. KeyBindings copies the
 * button table into its list of controls and adds the stick directions, then looks names up by
 * exact, case-sensitive comparison, so changing a spelling here makes settings entries with the
 * old one be reported as unknown.
 */
#pragma once

namespace qe {

// A gamepad's buttons and axes by SDL's game-controller names, as scripts and the settings
// name them.
inline constexpr const char* kPadButtonNames[] = {"a",
                                                  "b",
                                                  "x",
                                                  "y",
                                                  "back",
                                                  "guide",
                                                  "start",
                                                  "leftstick",
                                                  "rightstick",
                                                  "leftshoulder",
                                                  "rightshoulder",
                                                  "dpup",
                                                  "dpdown",
                                                  "dpleft",
                                                  "dpright",
                                                  "misc1",
                                                  "paddle1",
                                                  "paddle2",
                                                  "paddle3",
                                                  "paddle4",
                                                  "touchpad",
                                                  "lefttrigger",
                                                  "righttrigger"};
// The two triggers stand in the button table as well, because a script may press one like a button
// ("lefttrigger down") or give it a position ("lefttrigger 0.5").
inline constexpr const char* kPadAxisNames[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};

} // namespace qe
