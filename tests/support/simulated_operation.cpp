#include "simulated_operation.h"

#include <ostream>

namespace tessaro::sim {

void PrintTo(Operation operation, std::ostream* out) { *out << operation_name(operation); }

}  // namespace tessaro::sim
