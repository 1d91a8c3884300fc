/*
 * Codes the two-case blur type by hand, as 0 for lens and 1 for fog.
 */
#include "model/records/ModelEnumerations.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

Json Coding<BlurType_v1>::encode(BlurType_v1 value) {
    return value == BlurType_v1::fog ? 1 : 0;
}

BlurType_v1 Coding<BlurType_v1>::decode(const Json& tree) {
    // The tree is first read as an integer; only then are the two raw values matched.
    switch (Coding<int>::decode(tree)) {
    case 0:
        return BlurType_v1::lens;
    case 1:
        return BlurType_v1::fog;
    default:
        throw CodingError("The blur type " + jsonText(tree) + " names no case.");
    }
}

} // namespace tandrel
