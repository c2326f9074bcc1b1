// The walk over a directory tree that every drive search shares: depth first, entries in the
// order DOS lists them, each real folder entered once however many links lead to it.
#pragma once

#include "platform/dos/dosapi.h"

#include <cstdint>
#include <functional>
#include <string>

enum WalkStep : int16_t { WALK_GO_ON = 0, WALK_STOP = 1 };

struct DirWalk {
    // Attributes of the listing ("*.*"); the directory bit is always added.
    uint16_t attrs = DOS_ATTR_DIRECTORY;
    // Before the entries of a folder ("C:\\DIR\\").
    std::function<WalkStep(const std::string& dir)> enter;
    // Each entry that is not a directory, in listing order; a sub-directory met in the listing
    // is walked at once, before the next entry.
    std::function<WalkStep(const std::string& dir, const DosFind& entry)> file;
    // After every entry and sub-directory of the folder.
    std::function<WalkStep(const std::string& dir)> leave;
    // The callbacks change files and folders through DOS only, if at all. A folder read ahead
    // is then listed as it was read, without a look at it again (a change through DOS drops
    // what was read anyway). Left false, each folder read ahead is looked at as it is listed,
    // and a change a callback makes on the host by other means is seen.
    bool dos_changes_only = false;
};

// Walks the tree under `root` (ending in a backslash, "c:\\"). A folder that cannot be listed is
// passed over with its sub-directories. WALK_STOP when a callback stopped the walk, else
// WALK_GO_ON. Recursion is bounded: DOS refuses directory paths over 64 characters.
WalkStep dir_walk(const std::string& root, const DirWalk& walk);
