#pragma once
// The cue entries of a menu: everything after the marker entry named "cues" stands for one cue of
// the scene, in order. An update retitles the entries it keeps (the same objects), removes the
// surplus ones and appends what is missing, so a menu never holds anything else after the marker.
// And the network button's images for the online and offline states.
#include <QIcon>
#include <QPalette>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace tandrel {

class Cue;

inline constexpr const char* cueMenuMarkerName = "cues";

// A cue entry carries its cue's identifier as data and triggers `addExistingCue` with itself.
void updateCueMenu(QMenu& menu, const std::vector<std::shared_ptr<Cue>>& cues,
                   const std::function<void(QAction*)>& addExistingCue);

// Drawn in the palette's button text colour, so they show on light and dark toolbars alike.
QIcon onlineNetworkIcon(const QPalette& palette);
QIcon offlineNetworkIcon(const QPalette& palette);

} // namespace tandrel
