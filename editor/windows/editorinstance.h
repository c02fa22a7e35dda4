#pragma once
// One editor per computer: the editor's running flag (byte 1) of the shared program block, taken
// with the block's flag lock, so that a second editor is refused while a crashed one (even one
// ended by kill -9) never blocks the next start. Claiming also leaves the program's path and a
// start message for the playout. Main thread only.

#include "playout/sharedblock.h"

#include <QString>

namespace kavro {

enum class EditorInstance { Claimed, SecondInstance, BlockUnavailable };

// Opens the block (creating it) and takes the editor's flag. The block keeps the flag until it
// is closed or the process ends.
EditorInstance ClaimEditorInstance(SharedProgramBlock& block, const QString& programPath,
                                   QString* error);

}  // namespace kavro
