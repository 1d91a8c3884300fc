#pragma once
// What in the staging area belongs to this run. A controller killed before its end leaves its staging
// folders, imports' copies and downloads there; the next run empties them on a worker while its
// windows come, so that a home on a volume that does not answer holds up no start. Meanwhile a show
// opened at once stages its media into a folder of its own: every name this run gives out in the area
// is noted (before anything is made under it), and what clears the earlier runs' leftovers spares it.
#include <filesystem>
#include <string>
#include <vector>

namespace tandrel {

// Any thread, before anything is made under `name` in the staging area.
void noteStagingAreaNameOfThisRun(const std::string& name);
bool isStagingAreaNameOfThisRun(const std::string& name);

// Any thread: renames what earlier runs left in the staging area (their staging folders, imports'
// copies and the persistent cache) aside, as a clean does, sparing every name of this run, and
// returns the folders set aside, for MediaContainer::removeSetAside. The persistent cache goes too:
// hold the fetches meanwhile.
std::vector<std::filesystem::path> setEarlierRunsAside();

} // namespace tandrel
