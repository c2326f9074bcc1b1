// POSIX belongs to the platform.
#include <cstdio>
#include <unistd.h>
