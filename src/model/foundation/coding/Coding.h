#pragma once
// Keyed coding of value records (the coders, Coders.h) and records read straight from JSON text as
// it is parsed (decodeJSON, EventDecoding.h). The frames that read from the parser's events are
// built on the coders, so the coders' header stays free of them.
#include "model/foundation/coding/Coders.h"
#include "model/foundation/coding/EventDecoding.h"
