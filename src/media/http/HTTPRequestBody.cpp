#include "media/http/HTTPRequestBody.h"

#include <algorithm>

namespace tandrel {

namespace {
constexpr std::size_t smallestBodyStep = 16u << 10;
}

HTTPRequestBody::Append HTTPRequestBody::append(std::string_view bytes, std::size_t bound,
                                                std::size_t overdraft) {
    const std::size_t needed = text_.size() + bytes.size();
    if (needed > bound)
        return Append::tooLarge;
    if (needed > text_.capacity()) {
        std::size_t wanted = std::max({needed, text_.capacity() * 2, smallestBodyStep});
        wanted = std::min(wanted, std::max(needed, declared_.value_or(bound)));
        // The old text is counted for the new one: it is freed as soon as it has been copied.
        const std::size_t growth = wanted + 1 - taken_;
        if (!budget_.take(growth, overdraft)) {
            shortfall_ = std::max<std::size_t>(budget_.shortfall(growth), 1);
            return Append::overBudget;
        }
        // A fresh string takes exactly what it reserves; the text's own reserve could double.
        std::string grown;
        grown.reserve(wanted);
        grown.append(text_);
        text_.swap(grown);
        taken_ = wanted + 1;
    }
    text_.append(bytes);
    return Append::taken;
}

void HTTPRequestBody::release() {
    std::string().swap(text_);
    budget_.give(taken_);
    taken_ = 0;
}

} // namespace tandrel
