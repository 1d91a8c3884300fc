#pragma once

// What the show model asks of the document that holds its scene. The scene holds the document
// weakly and reaches the undo manager only through it.

#include "model/foundation/UndoManager.h"

#include <memory>
#include <string>
#include <string_view>

namespace tandrel {

class SceneDocumentLink {
public:
    // Posted on the default centre, with the document's scene as object, when the name the user
    // sees changed (a first save, Save As, a move).
    static constexpr std::string_view displayNameDidChangeNotification = "sceneDocumentDisplayNameDidChange";

    virtual ~SceneDocumentLink() = default;

    // None when the document keeps no undo.
    virtual std::shared_ptr<UndoManager> undoManager() const = 0;
    // The document's name as the user sees it.
    virtual std::string displayName() const = 0;
    // An edit made now whose record follows later (see Scene::DataChange::countedEdit): the document
    // is edited from this moment, so that a save or a close asked for before the record follows
    // finds it so.
    virtual void countEdit() = 0;
};

} // namespace tandrel
