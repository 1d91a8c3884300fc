#pragma once
// A request body as it arrives, under a budget: its pages (HTTPBodyPages) are counted against the
// budget as the bytes fill them, never past the most the request may send, until the body is
// released and no handler keeps it.
#include "media/http/HTTPBody.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace tandrel {

class HTTPRequestBody {
public:
    enum class Append { taken, tooLarge, overBudget };

    explicit HTTPRequestBody(std::shared_ptr<HTTPBodyBudget> budget) : budget_(std::move(budget)) {}
    HTTPRequestBody(const HTTPRequestBody&) = delete;
    HTTPRequestBody& operator=(const HTTPRequestBody&) = delete;

    // Adds `bytes` when the body stays within `bound` and the budget has room (counting
    // `overdraft` as room, see HTTPBodyBudget::take); else takes nothing and says why.
    Append append(std::string_view bytes, std::size_t bound, std::size_t overdraft = 0);
    // After an append refused for the budget: the bytes of room it lacked.
    std::size_t shortfall() const { return shortfall_; }
    // The bytes received, and the budget their pages hold.
    std::size_t size() const { return store_ ? store_->size : 0; }
    std::size_t held() const { return store_ ? store_->held : 0; }
    // The body received, for its handler, which may keep it.
    HTTPBody contents() const { return HTTPBody(store_); }
    // Lets go of the body: its memory goes back unless a handler keeps it.
    void release() { store_.reset(); }

private:
    const std::shared_ptr<HTTPBodyBudget> budget_;
    std::shared_ptr<HTTPBodyStore> store_;
    std::size_t shortfall_ = 0;
};

} // namespace tandrel
