#pragma once
// What an operator has typed into a field but not yet committed (with Return or by leaving the
// field) belongs to what the field showed when it was typed. A pane about to show something else
// first commits it there, as leaving the field would, without moving the focus.
class QWidget;

namespace tandrel {

// Commits every field within `area` that holds typing not yet committed.
void finishTypingWithin(QWidget& area);

} // namespace tandrel
