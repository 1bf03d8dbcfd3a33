// The driver contract as classes. A driver library implements one
// ContractDriver and a ContractSession per open device, and defines
// TheDriver(); contract_exports.cpp, built into each driver library, turns
// them into the exported jz_scanner_* functions.
#pragma once

#include <memory>
#include <string>

#include "scanner.h"

namespace vscanner {

class ContractSession {
  public:
    virtual ~ContractSession() = default;
    virtual int GetParameter(int option, char* buffer, unsigned int* len) = 0;
    virtual int SetParameter(int option, void* value, unsigned int len) = 0;
    virtual int Start(int count) = 0;
    virtual int Stop() = 0;
    virtual int GetImageInfo(void* params, unsigned int size) = 0;
    virtual int ReadImageData(void* buffer, unsigned int* len) = 0;
    virtual int Control(unsigned int code, void* data, unsigned int* len) = 0;
};

class ContractDriver {
  public:
    virtual int Initialize(jz_scanner_callback callback) = 0;
    virtual int Uninitialize() = 0;
    virtual int Enumerate(jz_scanner_device* array, int* count, int local_only) = 0;
    virtual int Open(SCANNERHANDLE* handle, const char* name, int shared, const char* user,
                     const char* password, char* resource) = 0;
    virtual int Close(SCANNERHANDLE handle) = 0;
    // The session of a handle, or null for unknown handles.
    virtual std::shared_ptr<ContractSession> Session(SCANNERHANDLE handle) = 0;

  protected:
    ~ContractDriver() = default;
};

// The library's one driver.
ContractDriver& TheDriver();

// An option's JSON text through get_parameter's two calls: without a buffer
// (or with one too small) 258 and the length needed, else 0 and the text.
int CopyOptionJson(const std::string& json, char* buffer, unsigned int* len);

// get_parameter over a driver's option table: option 0 asks for the number of
// options, every other one for its JSON text. The caller holds the table's lock.
template <class Options>
int AnswerOptionQuery(const Options& options, int option, char* buffer, unsigned int* len) {
    if (!len) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    if (option == 0) {
        *len = static_cast<unsigned int>(options.Count());
        return JZ_SCANNER_OK;
    }
    std::string json;
    if (!options.Json(option, json)) return JZ_SCANNER_ERR_INVALID_PARAMETER;
    return CopyOptionJson(json, buffer, len);
}

// A real value as hosts pass it: a double (8 bytes) or a float (4 bytes).
bool ReadReal(const void* value, unsigned int len, double& out);

}  // namespace vscanner
