/*
 * Gives a body's pages and its share of the budget back when its store goes.
 */
#include "media/http/HTTPBody.h"

#include "media/http/HTTPPageReturns.h"

namespace tandrel {

HTTPBodyStore::~HTTPBodyStore() {
    HTTPPageReturns::give(std::move(pages));
    budget->give(held);
}

} // namespace tandrel
