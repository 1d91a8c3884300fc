#pragma once
// A modal question to the user as the application logic states it; the window layer shows it and
// answers the index of the button chosen.
#include <cstddef>
#include <string>
#include <vector>

namespace tandrel {

struct Alert {
    enum class Style { informational, warning, critical };
    Style style = Style::warning;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    // The button Return chooses.
    std::size_t defaultButton = 0;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual std::size_t run(const Alert& alert) = 0;
};

} // namespace tandrel
