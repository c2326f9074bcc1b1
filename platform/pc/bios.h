// PC BIOS services the programs read: equipment, model byte, DOS version, disk services.
#pragma once

#include <cstddef>
#include <cstdint>

uint16_t bios_equipment();                            // interrupt 11h
uint8_t bios_model_byte();                            // byte at F000:FFFE
void dos_get_version(uint8_t* major, uint8_t* minor); // interrupt 21h function 30h

// Interrupt 13h. `dl` is the BIOS drive number (0 = A:). Results are the AH status byte;
// functions with a carry flag return true when it is set.
uint8_t bios_disk_status(uint8_t dl); // 01h
uint8_t bios_disk_reset(uint8_t dl);  // 00h
bool bios_disk_verify(uint8_t dl, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t count,
                      uint8_t* status);                                   // 04h
bool bios_drive_params(uint8_t dl, uint8_t* drive_type, uint8_t* status); // 08h, BL drive type

// Interrupt 21h function 440Dh, category 08h, minor 60h: get device parameters of a block
// device. `block` is the caller's parameter block (byte 0 special functions in, byte 1 device
// type out). Returns 0 or a DOS error code.
int16_t dos_ioctl_get_device_params(uint8_t drive, uint8_t* block, std::size_t block_size);

// BIOS call counters for tests: how many interrupt 13h calls were made since the last reset.
long bios_disk_call_count();
void bios_disk_call_count_reset();
