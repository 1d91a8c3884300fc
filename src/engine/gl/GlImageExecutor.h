#pragma once
// The OpenGL ES 3 / OpenGL 3.3 image executor. Each render folds the recipe into as few fragment
// passes as the maths allows (GlPassBuilder), renders the pictures those passes read first
// (intermediates, blurs) into pooled RGBA16F targets, and keeps those pictures, uploads and video
// planes by their recipe's hash: a picture whose recipe did not change is not drawn or uploaded
// again. Video planes are read and converted by the passes that show them.
//
// Programs are kept by their shader's text for the executor's life: one is built per set of
// layers and their settings, never per picture. A blend whose foreground is hidden
// (ImageRecipe::hiddenOver) draws with the shader it shows it with, a layer's black stand-in is
// its picture's shape (blackStandIn, engine/LayerProcessing.h), the parts of a pass follow the
// layers' boxes and every read binds a unit of its own (GlPassBuilder), so a layer's picture
// coming, going or standing in builds none: software GL compiles at a program's first draw, on
// the window's thread, for up to seconds, during which no layer of the screen moves.
//
// What cannot be helped is built one program a render, never in the render after one that built:
// a new set of layers builds its whole pass's shader, and is drawn whole until then; the shaders
// of its parts (GlPassParts) come later, the parts drawn by the whole pass's meanwhile. Each render
// draws the pictures due when it began, so between two builds the screen catches up with its
// clips, and no layer stands still for longer than one program takes.
//
// Needs a context current on the calling thread at construction and at every call; main thread
// only. No GL header is included here.

#include "engine/image/ImageExecutor.h"

#include <memory>

namespace tandrel {

class GlImageExecutor final : public ImageExecutor {
public:
    GlImageExecutor();
    ~GlImageExecutor() override;
    GlImageExecutor(const GlImageExecutor&) = delete;
    GlImageExecutor& operator=(const GlImageExecutor&) = delete;

    void render(const ImageRecipe& image, const Rect& region, const RenderDestination& destination) override;
    std::vector<float> readPixels(const ImageRecipe& image, const Rect& region) override;
    const RenderStatistics& lastStatistics() const override;

    // Drops every kept picture and idle target.
    void purge();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tandrel
