#include "ui/controls/FinishTyping.h"

#include <QLineEdit>

namespace tandrel {

void finishTypingWithin(QWidget& area) {
    // A field is modified only by typing: showing a value (setText) and committing clear the mark.
    for (QLineEdit* field : area.findChildren<QLineEdit*>())
        if (field->isModified())
            emit field->editingFinished();
}

void showText(QLineEdit& field, const QString& text, KeepTyping keep) {
    if (keep == KeepTyping::no || !field.isModified())
        field.setText(text);
}

} // namespace tandrel
