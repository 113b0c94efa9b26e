// Every group of core/'s shared state and the shared procedures at once, with
// S viewing all the groups. Kept for code written before the groups were
// split; a file should rather include the group headers it uses and name
// them with SHARED_STATE (core/SharedState.h), so that it is not rebuilt
// for a change in a group it does not use.
#pragma once
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/SharedState.h"

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive, SharedSelfCal, SharedArchive);

// S is declared above: a SHARED_STATE line further on in the same file adds nothing.
#undef SHARED_STATE
#define SHARED_STATE(...) static_assert(true)
