/*
 * Maps SANE statuses to driver result codes through a fixed table that is searched in order.
 */
#include "status_codes.h"

#include "scanner.h"

namespace sanebridge {
namespace {

struct StatusCode {
    SANE_Status status;
    int code;
};

// Each status appears once in the table, so the first match is the only match.
constexpr StatusCode kCodes[] = {
    {SANE_STATUS_GOOD, JZ_SCANNER_OK},
    {SANE_STATUS_UNSUPPORTED, JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT},
    {SANE_STATUS_DEVICE_BUSY, JZ_SCANNER_ERR_DEVICE_BUSY},
    {SANE_STATUS_INVAL, JZ_SCANNER_ERR_INVALID_PARAMETER},
    {SANE_STATUS_EOF, JZ_SCANNER_ERR_NO_DATA},
    {SANE_STATUS_JAMMED, JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED},
    {SANE_STATUS_NO_DOCS, JZ_SCANNER_ERR_DEVICE_NO_PAPER},
    {SANE_STATUS_COVER_OPEN, JZ_SCANNER_ERR_DEVICE_COVER_OPENNED},
    {SANE_STATUS_IO_ERROR, JZ_SCANNER_ERR_IO},
    {SANE_STATUS_NO_MEM, JZ_SCANNER_ERR_INSUFFICIENT_MEMORY},
    {SANE_STATUS_ACCESS_DENIED, JZ_SCANNER_ERR_ACCESS_DENIED},
};

}  // namespace

int DriverCode(SANE_Status status) {
    for (const StatusCode& entry : kCodes)
        if (entry.status == status) return entry.code;
    // Statuses not in the table, such as CANCELLED, are returned as their own SANE number.
    return static_cast<int>(status);
}

}  // namespace sanebridge
