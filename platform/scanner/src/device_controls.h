// Device-side settings reached through jz_scanner_control rather than options.
#pragma once

#include <array>
#include <cstdint>

#include "device_registry.h"
#include "scanner.h"

namespace vscanner {

struct DeviceControls {
    jz_scanner_image_format format{2, 0, 0, 0};
    int32_t power_off_minutes = 0;
    int32_t sleep_level = 4;
    int32_t paper_trigger = 0;
    int32_t quiet_mode = 0;
    std::array<uint8_t, JZ_SCANNER_TONE_CURVE_SIZE> tone_curve = IdentityCurve();

    static std::array<uint8_t, JZ_SCANNER_TONE_CURVE_SIZE> IdentityCurve() {
        std::array<uint8_t, JZ_SCANNER_TONE_CURVE_SIZE> block{};
        for (int table = 0; table < 3; ++table)
            for (int i = 0; i < 256; ++i) block[40 + table * 256 + i] = static_cast<uint8_t>(i);
        return block;
    }
};

struct ControlContext {
    DeviceControls& controls;
    const PresentDevice& device;
};

// One dispatch over every control code; unknown codes answer 0xDE01.
int HandleControl(ControlContext& context, unsigned int code, void* data, unsigned int* len);

// Conversion of a bitmap file to a 1-bit TIFF G4 or BMP (JZ_SCANNER_CONTROL_CONVERT_IMAGE).
int ConvertImage(jz_scanner_convert_request* request);
int FreeConverted(void* result);

}  // namespace vscanner
