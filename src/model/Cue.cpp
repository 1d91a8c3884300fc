#include "model/Cue.h"

#include "model/Scene.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UndoManager.h"

namespace tandrel {

Cue::Cue(std::string identifier, std::string name, std::weak_ptr<Scene> scene)
    : identifier_(identifier), data_{std::move(identifier), std::move(name)}, scene_(std::move(scene)) {}

void Cue::setData(CueData data) {
    CueData previous = std::exchange(data_, std::move(data));
    dataDidSet(previous);
}

void Cue::setName(const std::string& name) {
    auto owner = scene();
    auto undoManager = owner ? owner->documentUndoManager() : nullptr;
    setName(name, undoManager.get());
}

// The undo finds the cue again by identifier, so it still works after the cue was removed and put
// back; it renames through here and so registers the redo.
void Cue::setName(const std::string& name, UndoManager* undoManager) {
    if (auto owner = scene(); owner && undoManager)
        undoManager->registerUndo(owner.get(), [scene = scene_, identifier = identifier_,
                                                previous = data_.name](UndoManager& manager) {
            auto owner = scene.lock();
            if (auto cue = owner ? owner->cue(identifier) : nullptr)
                cue->setName(previous, &manager);
        });
    CueData previous = data_;
    data_.name = name;
    dataDidSet(previous);
}

void Cue::dataDidSet(const CueData& previous) {
    if (data_ == previous)
        return;
    auto owner = scene();
    if (owner && data_.name != previous.name)
        owner->cueNameDidChange(*this);
    NotificationCenter::defaultCenter().post(dataDidChangeNotification, this);
    if (owner)
        owner->postDataChange();
}

} // namespace tandrel
