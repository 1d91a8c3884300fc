#pragma once

// A document whose first group's slides are stills dropped one by one, each a new file written an
// hour ago (as media usually is), with undo; and the text of files.

#include "DocumentFixture.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/foundation/UndoManager.h"

#include <chrono>
#include <functional>

namespace tandrel {

class DroppedStillsFixture : public DocumentFixture {
protected:
    std::shared_ptr<Composition> composition() const { return document->scene()->groups()[0]->composition(); }
    UndoManager& undo() const { return *document->undoManager(); }
    void endTurn() { mainThread.queue.drain(); }

    // Imports a new file, as a drop does, and inserts a slide that shows it.
    void drop(std::size_t position) {
        const std::string text = "still " + std::to_string(dropped) + std::string(dropped % 3, '.');
        const std::filesystem::path file = makeFile("still" + std::to_string(dropped) + ".png", text);
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::hours(1));
        const MediaName name = document->mediaContainer()->importFile(file);
        bytes[name.rawValue] = text;
        LayerState layer;
        layer.kind = LayerKind::imageFile;
        layer.media = name.rawValue;
        SlideState slide;
        const std::string identifier = "D" + std::to_string(dropped++);
        slide.bases = OrderedSet<std::string>{identifier + "~L"};
        slide.base = IdentifierMap<LayerState>{{identifier + "~L", layer}};
        composition()->insertSlide(identifier, slide, position, &undo());
        endTurn();
    }

    // One of the operator's edits, at a slide `pick(count)` picks among `count`.
    enum class Edit { drop, removal, undo, redo };
    void edit(Edit kind, const std::function<std::size_t(std::size_t)>& pick) {
        const std::size_t slides = composition()->items().size();
        switch (kind) {
        case Edit::drop:
            return drop(pick(slides + 1));
        case Edit::removal:
            if (slides > 0)
                composition()->removeItem(pick(slides), &undo());
            break;
        case Edit::undo:
            if (undo().canUndo())
                undo().undo();
            break;
        case Edit::redo:
            if (undo().canRedo())
                undo().redo();
            break;
        }
        endTurn();
    }

    static std::string fileText(const std::filesystem::path& file) {
        std::ifstream stream(file, std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    std::shared_ptr<SceneDocument> document = documentWith(show(1, 1, 0));
    // The bytes each dropped still was imported with, by media name.
    std::map<std::string, std::string> bytes;
    int dropped = 0;
};

} // namespace tandrel
