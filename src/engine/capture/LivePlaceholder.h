#pragma once
// What a live input shows while it has no picture to show: a plain grey.

#include "engine/Frame.h"

namespace tandrel {

const Frame& livePlaceholder();

} // namespace tandrel
