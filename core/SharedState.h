// How a file reaches the shared state. The state is kept in groups by area
// (core/SharedApp.h, SharedLink.h, SharedEcu.h, SharedLive.h, SharedSelfCal.h,
// SharedArchive.h; a subsystem may keep its own, as memview/ViewerState.h
// does). Each group header holds the group's one instance and a face: an
// empty struct whose static members are references to the instance's values.
// A file includes the group headers it uses and names their faces once,
// after its includes:
//
//     SHARED_STATE(SharedApp, SharedEcu);
//
// which makes S the file's view of those groups, so that every value is
// reached as S.<Name>. A file only recompiles when a group it uses changes.
// A header declares no S (the files that include it do): code in a header
// names the face, as SharedLink::PendingCommand.
// One thread touches the state (the event loop), so nothing here is locked.
#pragma once

// The view of a file: its groups' faces together.
template <class... Faces>
struct SharedView : Faces... {};

// One value of a face: a static reference to the same value of the group's
// instance (`state`).
#define SHARED_FIELD(state, name) static constexpr decltype(state.name)& name = state.name

#define SHARED_STATE(...) [[maybe_unused]] constexpr SharedView<__VA_ARGS__> S {}

// Every group of core/ put back to its start values (the program's reset).
void ResetSharedState();
