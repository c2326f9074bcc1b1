// Internals of the DOS services.
#include "data/menu_records.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_seams.h"
