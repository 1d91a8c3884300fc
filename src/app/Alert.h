#pragma once
// A question to the user as the application logic states it; the window layer shows it and answers
// the index of the button chosen.
//
// A question never waits: `ask` shows it and returns at once, and the answer comes later, from the
// event loop, to `answered` (never within `ask`; never at all when the question goes with its
// window). Everything that depends on the answer is in `answered`, and it looks at the world again
// there: while a question is up, windows close, saves end, quits begin and are taken back.
#include <cstddef>
#include <functional>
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
    using Answered = std::function<void(std::size_t button)>;
    virtual ~AlertPresenter() = default;
    // Escape, or closing the question, answers the last button.
    virtual void ask(const Alert& alert, Answered answered = {}) = 0;
};

} // namespace tandrel
