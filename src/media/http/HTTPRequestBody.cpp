#include "media/http/HTTPRequestBody.h"

#include <algorithm>
#include <cstring>

namespace tandrel {

HTTPRequestBody::Append HTTPRequestBody::append(std::string_view bytes, std::size_t bound,
                                                std::size_t overdraft) {
    const std::size_t needed = size() + bytes.size();
    if (needed > bound)
        return Append::tooLarge;
    if (bytes.empty())
        return Append::taken;
    const std::size_t pages = HTTPBodyPages::pagesOf(needed);
    const std::size_t growth = pages > held() ? pages - held() : 0;
    if (!budget_->take(growth, overdraft)) {
        shortfall_ = std::max<std::size_t>(budget_->shortfall(growth), 1);
        return Append::overBudget;
    }
    if (!store_)
        store_ = std::make_shared<HTTPBodyStore>(budget_);
    store_->held += growth; // given back with the store, whatever happens below
    // Mapped for the most it may become at once, which it takes only as it arrives: mappings of
    // one size are kept for the bodies after it.
    if (!store_->pages.reserve(bound)) {
        shortfall_ = bytes.size();
        return Append::overBudget;
    }
    std::memcpy(store_->pages.data() + store_->size, bytes.data(), bytes.size());
    store_->size = needed;
    return Append::taken;
}

} // namespace tandrel
