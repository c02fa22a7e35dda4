#pragma once
// The keys of Kavro.INI's [Audio] section that watch what goes to air, in the style of
// settingskeys.h. Like the section's other keys they are read at start-up; the settings window
// does not offer them.

#include "playout/settingskeys.h"

namespace kavro::keys {

// Dead air: a channel meant to be on air whose output stays below SilenceLevel (dBFS) for
// SilenceSeconds raises the alarm, runs SilenceCommand (with the channel number) and carries
// out SilenceAction (none, next or filler).
inline constexpr IntKey SilenceLevel{"Audio", "SilenceLevel", -50, -120, 0};
inline constexpr IntKey SilenceSeconds{"Audio", "SilenceSeconds", 10, 1, 86400};
inline constexpr TextKey SilenceCommand{"Audio", "SilenceCommand", ""};
inline constexpr TextKey SilenceAction{"Audio", "SilenceAction", "none"};

// Loudness normalisation: each measured file plays at the gain that brings it to
// LoudnessTarget (LUFS), limited by its true peak. Off by default, since it changes the air.
inline constexpr BoolKey Normalise{"Audio", "Normalise", false};
inline constexpr IntKey LoudnessTarget{"Audio", "LoudnessTarget", -23, -70, 0};

}  // namespace kavro::keys
