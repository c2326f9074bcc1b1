// Critical errors of the DOS services reach the handler in the vector table (interrupt 24h).
#pragma once

#include <cstdint>

// Makes DOS's own routine the one at 24h and routes the DOS services' device errors through
// the vector table. Done once by the interrupt services before any vector is read or set.
void critical_errors_attach();
// Calls the handler at 24h for a device error of `drive` and acts on its answer: true to retry
// the operation, false to fail it; ends the program when the answer is abort.
bool pc_critical_error(uint16_t drive, int16_t dos_error, bool writing, bool data_area);
