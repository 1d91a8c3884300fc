#pragma once
// A pop-up menu that tries its items in the preview: while the menu is open undo registration is
// off and each highlighted item's value is written at once; closing the menu writes back the value
// the object had before the first highlight, so only an item the operator chooses (which the
// pop-up's action sends after the close) becomes an undoable step. Meanwhile the scene's pushes to
// the networked players wait, so the show's screens never run through the items the pointer
// passes: they change only for the chosen one. The value is kept for, and given back to, the
// object the first highlight found, so a selection that changes while the menu is open leaves no
// preview behind. Without an object nothing is previewed, and registration and pushes resume where
// they were stopped. Main thread only.
#include "model/Scene.h"
#include "model/foundation/UndoManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tandrel {

template <class Target, class Value> class MenuHighlightPreview {
public:
    struct Binding {
        // The object edited now; none when there is nothing to edit.
        std::function<std::shared_ptr<Target>()> target;
        std::function<Value(const Target&)> read;
        std::function<void(Target&, const Value&)> write;
        // The value an item's tag stands for; none for items that preview nothing.
        std::function<std::optional<Value>(int tag)> mapping;
        std::function<std::shared_ptr<UndoManager>()> undoManager;
        // The scene whose player pushes wait while the menu is open; none holds nothing.
        std::function<std::shared_ptr<Scene>()> scene;
    };

    explicit MenuHighlightPreview(Binding binding) : binding_(std::move(binding)) {}

    void menuWillOpen() {
        if (open_)
            return;
        open_ = true;
        if (auto manager = binding_.undoManager()) {
            manager->disableUndoRegistration();
            disabledIn_ = manager;
        }
        if (auto scene = binding_.scene ? binding_.scene() : nullptr) {
            scene->suspendPlayerUpdates();
            heldIn_ = scene;
        }
    }

    // None: the pointer left the items; the last preview stays.
    void highlight(std::optional<int> tag) {
        if (!savedFor_) {
            auto target = binding_.target();
            if (!target)
                return;
            savedFor_ = target;
            saved_ = binding_.read(*target);
        }
        if (!tag)
            return;
        auto target = savedFor_->lock();
        auto value = binding_.mapping(*tag);
        if (target && value)
            binding_.write(*target, *value);
    }

    void menuDidClose() {
        if (savedFor_) {
            if (auto target = savedFor_->lock())
                binding_.write(*target, *saved_);
            savedFor_.reset();
            saved_.reset();
        }
        if (auto scene = heldIn_.lock())
            scene->resumePlayerUpdates();
        heldIn_.reset();
        if (auto manager = disabledIn_.lock())
            manager->enableUndoRegistration();
        disabledIn_.reset();
        open_ = false;
    }

    bool isOpen() const { return open_; }

private:
    Binding binding_;
    bool open_ = false;
    std::weak_ptr<UndoManager> disabledIn_;
    std::weak_ptr<Scene> heldIn_;
    std::optional<std::weak_ptr<Target>> savedFor_;
    std::optional<Value> saved_;
};

} // namespace tandrel
