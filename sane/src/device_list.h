// The device list block: one zero-filled allocation holding a null-terminated
// array of SANE_Device pointers, the records, and their texts (each padded to
// a multiple of 4 bytes), so the host sees one list that one free releases.
#pragma once

#include <sane/sane.h>
#include <scanner.h>

#include <span>

#include "heap_block.h"

namespace jzsane {

using DeviceListBlock = HeapBlock<const SANE_Device*>;

DeviceListBlock build_device_list_block(std::span<const jz_scanner_device> records);

}  // namespace jzsane
