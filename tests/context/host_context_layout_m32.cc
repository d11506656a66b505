// Compiled on its own with -m32 (a CTest case) so that the 32-bit offsets of the host context
// record and of the system information shared with the host are checked on every build machine,
// whatever its own pointer width.
#include "context/host_context.h"
#include "context/system_info.h"

static_assert(sizeof(void*) == 4, "compile this check with -m32");
