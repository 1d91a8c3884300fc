#pragma once
// The document window's menu and toolbar commands as data: each with its title, shortcut and one
// validation function that gives its enabled, visible, title and checked states from the window's
// state, so menus follow the window without any widget being asked.
#include "ui/lists/CommandState.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tandrel {

enum class DocumentCommand {
    undo,
    redo,
    turnOnline,
    turnOffline,
    togglePlayPause,
    togglePlaySlide,
    rewindTrack,
    restartTrack,
    rewindSlide,
    goNextSlide,
    goPreviousSlide,
    selectIDTrack,
    selectBlankTrack,
    togglePlayerList,
    togglePlayerInspector,
    toggleLayerInspector,
    toggleItemInspector,
    revealMediaFolder,
};

// What the validation functions read of the window.
struct WindowState {
    bool hasDocument = false;
    bool hasGroups = false;
    bool hasPlayerItem = false; // the compositor previews a group or player
    bool online = false;
    std::array<bool, 3> inspectorShown{}; // player, layer, item
    bool playerListCollapsed = false;
    std::optional<std::string> undoActionName; // none: nothing to undo
    std::optional<std::string> redoActionName;
    bool hasMediaFolder = false;
};

struct CommandDescription {
    DocumentCommand command;
    std::string_view name; // the action's object name
    std::string_view title;
    std::string_view shortcut; // in QKeySequence's portable text; empty: none
    CommandState (*validate)(const WindowState&);
};

std::span<const CommandDescription> documentCommands();
const CommandDescription& describe(DocumentCommand command);
inline CommandState validate(DocumentCommand command, const WindowState& state) {
    return describe(command).validate(state);
}

} // namespace tandrel
