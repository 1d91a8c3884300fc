#pragma once
// A request body as it arrives, kept in the request's text under a budget: the text grows in
// steps that at most double it, never past the length the request declared, and every byte it
// holds is counted against the budget until the body is released.
#include "media/http/HTTPBodyBudget.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

class HTTPRequestBody {
public:
    enum class Append { taken, tooLarge, overBudget };

    // `text` (the request's body) must outlive this.
    HTTPRequestBody(HTTPBodyBudget& budget, std::string& text) : budget_(budget), text_(text) {}
    ~HTTPRequestBody() { release(); }
    HTTPRequestBody(const HTTPRequestBody&) = delete;
    HTTPRequestBody& operator=(const HTTPRequestBody&) = delete;

    // The length the request declared, which the text is not grown past.
    void expect(std::size_t length) { declared_ = length; }
    // Adds `bytes` when the body stays within `bound` and the budget has room (counting
    // `overdraft` as room, see HTTPBodyBudget::take); else takes nothing and says why.
    Append append(std::string_view bytes, std::size_t bound, std::size_t overdraft = 0);
    // After an append refused for the budget: the bytes of room it lacked.
    std::size_t shortfall() const { return shortfall_; }
    // The budget the text's memory holds.
    std::size_t held() const { return taken_; }
    // Empties the text and gives its memory back.
    void release();

private:
    HTTPBodyBudget& budget_;
    std::string& text_;
    std::optional<std::size_t> declared_;
    std::size_t taken_ = 0; // bytes of the budget the text's memory holds
    std::size_t shortfall_ = 0;
};

} // namespace tandrel
