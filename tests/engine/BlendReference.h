#pragma once
// Reference pixels of the layer blend modes, computed in double precision from the compositing
// formulas (W3C where defined, the image-editor ones otherwise), guarded where colours lie beyond
// black or white.
#include "GpuFixture.h"

namespace tandrel::test {

// Premultiplied `source` blended by `mode` over premultiplied `backdrop`, by the W3C compositing model.
Rgba blendReference(int mode, const Rgba& source, const Rgba& backdrop);

} // namespace tandrel::test
