#pragma once

// What the show model asks of the document that holds its scene. The scene holds the document
// weakly and reaches the undo manager only through it.

#include "model/foundation/UndoManager.h"

#include <memory>
#include <string>

namespace tandrel {

class SceneDocumentLink {
public:
    virtual ~SceneDocumentLink() = default;

    // None when the document keeps no undo.
    virtual std::shared_ptr<UndoManager> undoManager() const = 0;
    // The document's name as the user sees it.
    virtual std::string displayName() const = 0;
};

} // namespace tandrel
