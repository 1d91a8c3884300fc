#pragma once
// The actions of a list's commands, made from a table of the list's own: each with its object name
// and title, performing its command when triggered, and showing what the command's validation
// gives. Main thread only.
#include "ui/lists/CommandState.h"

#include <QAction>
#include <QWidget>

#include <functional>
#include <map>
#include <span>

namespace tandrel {

template <class Command> struct ListActionDescription {
    Command command;
    const char* name; // the action's object name
    const char* title;
};

template <class Command>
std::map<Command, QAction*> makeListActions(QWidget& owner,
                                            std::span<const ListActionDescription<Command>> table,
                                            std::function<void(Command)> perform) {
    std::map<Command, QAction*> actions;
    for (const auto& description : table) {
        auto* action = new QAction(QWidget::tr(description.title), &owner);
        action->setObjectName(QString::fromLatin1(description.name));
        QObject::connect(action, &QAction::triggered, &owner,
                         [perform, command = description.command] { perform(command); });
        actions[description.command] = action;
    }
    return actions;
}

// Enables, shows, titles and checks the action as the state says; a state without title or check
// leaves those as they are.
void applyCommandState(QAction& action, const CommandState& state);

} // namespace tandrel
