// The base knows no DOS.
#include "platform/dos/dosapi.h"
#include "platform/profile.h"
#include <unistd.h>
