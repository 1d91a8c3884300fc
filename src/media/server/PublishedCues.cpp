/*
 * Builds, on the main thread, the snapshot of a cue service that request threads read, and answers
 * questions from it. Reads check only whether `owner` has expired, so a closed scene empties the
 * listing and lookups without any reader keeping the scene alive. The cues held here are still
 * kept after that, so `formerShowAnswer` can still tell which show an old identifier belonged to,
 * alongside the shared list of earlier shows.
 */
#include "media/server/PublishedCues.h"

#include "model/Scene.h"

#include <algorithm>

namespace tandrel {

PublishedCues PublishedCues::of(const CueService* service) {
    if (!service)
        return {};
    return {service->documentTitle(), service->cues(), service->cuesOwner()};
}

std::optional<std::string> PublishedCues::shownTitle() const {
    return owner.expired() ? std::nullopt : title;
}

std::vector<CueEntry> PublishedCues::shownCues() const {
    return owner.expired() ? std::vector<CueEntry>{} : cues;
}

std::optional<CueEntry> PublishedCues::find(std::string_view text) const {
    if (owner.expired())
        return std::nullopt;
    for (const auto& cue : cues)
        if (cue.identifier == text)
            return cue;
    // An exact identifier is tried before the positional form, so a cue whose identifier itself
    // reads like a position is found by that identifier and not by the position it spells.
    if (auto index = cueIndexNamedByPosition(text, cues.size()))
        return cues[*index];
    return std::nullopt;
}

namespace {

std::string named(const std::optional<std::string>& title) {
    return title ? "“" + *title + "”" : std::string("an untitled document");
}

bool identifies(const std::vector<std::string>& identifiers, std::string_view identifier) {
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

} // namespace

std::optional<std::string> PublishedCues::formerShowAnswer(std::string_view identifier) const {
    const bool gone = owner.expired();
    // With the scene gone, its own cues count as a former show, and this check comes before the
    // older shows.
    if (gone && std::any_of(cues.begin(), cues.end(),
                            [&](const CueEntry& cue) { return cue.identifier == identifier; }))
        return "That cue is of " + named(title) + ", which is no longer open.";
    if (!formerShows)
        return std::nullopt;
    // Walked from the newest show back, so an identifier that two shows used is reported as the
    // later one's.
    for (auto show = formerShows->rbegin(); show != formerShows->rend(); ++show)
        if (identifies(show->cueIdentifiers, identifier))
            return gone ? "That cue is of " + named(show->title) + ", which is no longer open."
                        : "That cue is of " + named(show->title) + "; another document, " + named(title) +
                              ", took over since.";
    return std::nullopt;
}

} // namespace tandrel
