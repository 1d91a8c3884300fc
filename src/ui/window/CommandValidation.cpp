/*
 * Holds the table behind documentCommands and describe: one constexpr row per DocumentCommand,
 * pairing its object name, title and shortcut with a validation function. The small functions
 * above the table turn a WindowState into a CommandState. Most set only `enabled` from one flag.
 * The others set a title, visibility or a check mark and leave every other field at CommandState's
 * defaults.
 */
#include "ui/window/CommandValidation.h"

#include <algorithm>
#include <cassert>

namespace tandrel {

namespace {

CommandState enabledWhen(bool enabled) {
    // The designated initialiser leaves visible, title and checked at their defaults.
    return {.enabled = enabled};
}

CommandState withDocument(const WindowState& state) {
    return enabledWhen(state.hasDocument);
}

CommandState withGroups(const WindowState& state) {
    return enabledWhen(state.hasGroups);
}

CommandState withPlayerItem(const WindowState& state) {
    return enabledWhen(state.hasPlayerItem);
}

// "Undo" or "Redo", followed by the action's name when it has one; disabled without a step.
CommandState historyStep(std::string_view verb, const std::optional<std::string>& actionName) {
    std::string title(verb);
    // An empty name adds nothing to the title, for example "Typing" gives "Undo Typing" while ""
    // gives plain "Undo".
    if (actionName && !actionName->empty())
        title += " " + *actionName;
    // Enabling follows whether a name is present, not whether it is empty. An empty name still
    // enables the step, and only a missing name disables it.
    return {.enabled = actionName.has_value(), .title = std::move(title)};
}

CommandState undo(const WindowState& state) {
    return historyStep("Undo", state.undoActionName);
}

CommandState redo(const WindowState& state) {
    return historyStep("Redo", state.redoActionName);
}

CommandState turnOnline(const WindowState& state) {
    // This pair takes opposite flags from `online`, so exactly one of Turn Online and Turn Offline
    // is shown and enabled at a time.
    return {.enabled = !state.online, .visible = !state.online};
}

CommandState turnOffline(const WindowState& state) {
    return {.enabled = state.online, .visible = state.online};
}

template <int pane> CommandState toggleInspector(const WindowState& state) {
    // The template argument picks the entry of inspectorShown (0 player, 1 layer, 2 item). This
    // lets each table row hold a plain function pointer.
    return {.checked = state.inspectorShown[pane]};
}

CommandState togglePlayerList(const WindowState& state) {
    // The title names what the command will do next, so it flips with the sidebar's state.
    return {.title = state.playerListCollapsed ? "Show Sidebar" : "Hide Sidebar"};
}

CommandState revealMediaFolder(const WindowState& state) {
    return enabledWhen(state.hasMediaFolder);
}

// documentCommands hands out the rows in this order. describe finds a row by matching `command`,
// so every enumerator needs exactly one row here.
constexpr CommandDescription commands[] = {
    {DocumentCommand::undo, "undo", "Undo", "Ctrl+Z", undo},
    {DocumentCommand::redo, "redo", "Redo", "Ctrl+Shift+Z", redo},
    {DocumentCommand::turnOnline, "turnOnline", "Turn Online", "", turnOnline},
    {DocumentCommand::turnOffline, "turnOffline", "Turn Offline", "", turnOffline},
    {DocumentCommand::togglePlayPause, "togglePlayPause", "Play/Pause Everywhere", "Ctrl+P", withGroups},
    {DocumentCommand::togglePlaySlide, "togglePlaySlide", "Play/Pause Selection", "Ctrl+Shift+P",
     withPlayerItem},
    {DocumentCommand::rewindTrack, "rewindTrack", "Rewind Slides", "Ctrl+R", withGroups},
    {DocumentCommand::restartTrack, "restartTrack", "Restart from First Slide", "Ctrl+Shift+R", withGroups},
    {DocumentCommand::rewindSlide, "rewindSlide", "Rewind Current Slide", "Ctrl+Alt+R", withPlayerItem},
    {DocumentCommand::goNextSlide, "goNextSlide", "Go to Next Slide", "Ctrl+Right", withPlayerItem},
    {DocumentCommand::goPreviousSlide, "goPreviousSlide", "Go to Previous Slide", "Ctrl+Left",
     withPlayerItem},
    {DocumentCommand::selectIDTrack, "selectIDTrack", "Identify Screens", "Ctrl+I", withDocument},
    {DocumentCommand::selectBlankTrack, "selectBlankTrack", "Blank Screens", "Ctrl+B", withDocument},
    {DocumentCommand::togglePlayerList, "togglePlayerList", "Hide Sidebar", "Ctrl+Alt+S", togglePlayerList},
    {DocumentCommand::togglePlayerInspector, "togglePlayerInspector", "Player Inspector", "Ctrl+Alt+1",
     toggleInspector<0>},
    {DocumentCommand::toggleLayerInspector, "toggleLayerInspector", "Layer Inspector", "Ctrl+Alt+2",
     toggleInspector<1>},
    {DocumentCommand::toggleItemInspector, "toggleItemInspector", "Slide Inspector", "Ctrl+Alt+3",
     toggleInspector<2>},
    {DocumentCommand::revealMediaFolder, "revealMediaFolder", "Show Media Folder", "", revealMediaFolder},
};

} // namespace

std::span<const CommandDescription> documentCommands() {
    return commands;
}

const CommandDescription& describe(DocumentCommand command) {
    // This is a linear scan over the rows. An enumerator that has no row trips the assert.
    auto found =
        std::find_if(std::begin(commands), std::end(commands),
                     [command](const CommandDescription& entry) { return entry.command == command; });
    assert(found != std::end(commands));
    return *found;
}

} // namespace tandrel
