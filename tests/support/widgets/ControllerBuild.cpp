// The build that tests of the application run as: the controller edition, a version, no build number.
#include "app/Lorvane.h"

namespace tandrel::Lorvane {
const Build thisBuild{SKU::tandrel, "1.2", std::nullopt};
} // namespace tandrel::Lorvane
