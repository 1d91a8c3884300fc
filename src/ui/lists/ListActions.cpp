/*
 * Copies a command's validated state onto its action; the optional title, translated, and check
 * mark change the action only when present.
 */
#include "ui/lists/ListActions.h"

namespace tandrel {

void applyCommandState(QAction& action, const CommandState& state) {
    action.setEnabled(state.enabled);
    action.setVisible(state.visible);
    if (state.title)
        action.setText(QWidget::tr(state.title->c_str()));
    if (state.checked)
        action.setChecked(*state.checked);
}

} // namespace tandrel
