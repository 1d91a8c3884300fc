#pragma once
// Turns granted as they are asked for, on the asking thread, so that every file answer written in
// turns goes on at once, step after step.
#include "media/http/HTTPTransferTurns.h"

#include <memory>

namespace tandrel {

class GrantedTurns final : public HTTPTransferTurns {
public:
    Ticket queue(std::function<void(Turn)> granted, Standing) override {
        granted(std::make_shared<int>(0));
        return std::make_shared<int>(0);
    }
};

} // namespace tandrel
