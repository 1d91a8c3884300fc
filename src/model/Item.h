#pragma once

// One entry of a composition's item list: a slide or a cue mark. The lists show and rename items
// alike through this interface.

#include <string>
#include <string_view>

namespace tandrel {

class Item {
public:
    virtual ~Item() = default;

    // Fixed for the item's life; slides and cue marks share one key space in a composition.
    const std::string& identifier() const { return identifier_; }

    // The empty text when the item has none.
    virtual std::string name() const = 0;
    virtual void setName(const std::string& name) = 0;
    // "Slide" or "Cue".
    virtual std::string_view kindDisplayName() const = 0;

protected:
    explicit Item(std::string identifier) : identifier_(std::move(identifier)) {}

private:
    const std::string identifier_;
};

} // namespace tandrel
