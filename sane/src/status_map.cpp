/*
 * Translates driver result codes into SANE statuses and back with two switches. Any code that a
 * switch does not name passes through unchanged. The mapping loses information, so a round trip
 * returns the original code only for some codes.
 */
#include "status_map.h"

#include <scanner.h>

namespace jzsane {

int status_from_driver(int code) {
    switch (code) {
        case JZ_SCANNER_OK:
        // Pending I/O and both reload codes count as success, and the caller cannot tell them from
        // JZ_SCANNER_OK.
        case JZ_SCANNER_ERR_IO_PENDING:
        case JZ_SCANNER_ERR_RELOAD_IMAGE_PARAM:
        case JZ_SCANNER_ERR_RELOAD_OPT_PARAM:
            return SANE_STATUS_GOOD;
        case JZ_SCANNER_ERR_INVALID_PARAMETER:
            return SANE_STATUS_INVAL;
        case JZ_SCANNER_ERR_INSUFFICIENT_MEMORY:
        // OUT_OF_RANGE shares NO_MEM, so mapping it back yields INSUFFICIENT_MEMORY.
        case JZ_SCANNER_ERR_OUT_OF_RANGE:
            return SANE_STATUS_NO_MEM;
        case JZ_SCANNER_ERR_ACCESS_DENIED:
            return SANE_STATUS_ACCESS_DENIED;
        case JZ_SCANNER_ERR_NO_DATA:
            return SANE_STATUS_EOF;
        case JZ_SCANNER_ERR_IO:
        // A timeout becomes an I/O error, and mapping it back yields JZ_SCANNER_ERR_IO.
        case JZ_SCANNER_ERR_TIMEOUT:
            return SANE_STATUS_IO_ERROR;
        case JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT:
            return SANE_STATUS_UNSUPPORTED;
        case JZ_SCANNER_ERR_DEVICE_BUSY:
            return SANE_STATUS_DEVICE_BUSY;
        case JZ_SCANNER_ERR_DEVICE_COVER_OPENNED:
            return SANE_STATUS_COVER_OPEN;
        case JZ_SCANNER_ERR_DEVICE_NO_PAPER:
            return SANE_STATUS_NO_DOCS;
        case JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED:
            return SANE_STATUS_JAMMED;
        default:
            // Unknown codes pass through as they are, so a driver code equal to some SANE status
            // value cannot be told apart from that status.
            return code;
    }
}

int driver_code_from_status(int status) {
    switch (status) {
        case SANE_STATUS_GOOD:
            return JZ_SCANNER_OK;
        case SANE_STATUS_UNSUPPORTED:
            return JZ_SCANNER_ERR_DEVICE_NOT_SUPPORT;
        case SANE_STATUS_DEVICE_BUSY:
            return JZ_SCANNER_ERR_DEVICE_BUSY;
        case SANE_STATUS_INVAL:
            return JZ_SCANNER_ERR_INVALID_PARAMETER;
        case SANE_STATUS_EOF:
            return JZ_SCANNER_ERR_NO_DATA;
        case SANE_STATUS_JAMMED:
            return JZ_SCANNER_ERR_DEVICE_PAPER_JAMMED;
        case SANE_STATUS_NO_DOCS:
            return JZ_SCANNER_ERR_DEVICE_NO_PAPER;
        case SANE_STATUS_COVER_OPEN:
            return JZ_SCANNER_ERR_DEVICE_COVER_OPENNED;
        case SANE_STATUS_IO_ERROR:
            return JZ_SCANNER_ERR_IO;
        case SANE_STATUS_NO_MEM:
            return JZ_SCANNER_ERR_INSUFFICIENT_MEMORY;
        case SANE_STATUS_ACCESS_DENIED:
            return JZ_SCANNER_ERR_ACCESS_DENIED;
        default:
            // Statuses without a case, such as SANE_STATUS_CANCELLED, come back unchanged.
            return status;
    }
}

}  // namespace jzsane
