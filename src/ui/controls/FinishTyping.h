#pragma once
// What an operator has typed into a field but not yet committed (with Return or by leaving the
// field) belongs to what the field showed when it was typed. A pane about to show something else
// first commits it there, as leaving the field would, without moving the focus.
class QLineEdit;
class QString;
class QWidget;

namespace tandrel {

// Commits every field within `area` that holds typing not yet committed.
void finishTypingWithin(QWidget& area);

// A refresh of the item a field's typing is for (the show changed another of its settings) keeps
// the typing not yet committed; what the field or its control took itself shows all the same.
enum class KeepTyping { no, yes };
void showText(QLineEdit& field, const QString& text, KeepTyping keep);

} // namespace tandrel
