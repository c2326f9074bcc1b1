// The DOS services know no console.
#include "platform/dos/dos_fs.h"
#include "platform/pc/console.h"
