// placeholder
#include "install/run/item_work_internal.h"
namespace kestrom::internal { void RegisterSystemItemWork() {} }
