// The open scanner's settings as the protocol shows them: named groups of
// typed parameters, read from the SANE option descriptors, set by title, and
// stored in device_params so that the next device opened gets them again.
#pragma once

#include <string>
#include <vector>

#include "core/util/Json.h"
#include "device/SaneApi.h"
#include "store/Database.h"

enum DeviceParamType { kParamString = 1, kParamInt = 2, kParamDouble = 3, kParamBool = 4 };
enum DeviceParamRange {
    kRangeNone = 0,
    kRangeStringList = 1,
    kRangeIntList = 2,
    kRangeDoubleList = 3,
    kRangeIntMinMax = 4,
    kRangeDoubleMinMax = 5,
};

struct DeviceParam {
    std::string name;  // the option title without leading spaces
    int value_type = kParamString;
    std::string string_value;
    int int_value = 0;
    double double_value = 0;
    bool bool_value = false;
    int range_type = kRangeNone;
    std::vector<std::string> string_list;
    std::vector<int> int_list;
    std::vector<double> double_list;
    int int_min = 0, int_max = 0;
    double double_min = 0, double_max = 0;
};

struct DeviceParamGroup {
    std::string name;
    std::vector<DeviceParam> params;
};

// Rebuilds the list from the device's descriptors; 0.
int ReadDeviceParams(const SaneDevice& dev, std::vector<DeviceParamGroup>* groups);
// Sets each parameter on the first option with its title; 0 when every one
// was set, -1 otherwise (also for an empty list). Failures don't stop the rest.
int ApplyDeviceParams(const SaneDevice& dev, const std::vector<DeviceParam>& params);
// Presses the "恢复默认设置" button; -1 when it is missing or refused.
int PressResetButton(const SaneDevice& dev);
// The first parameter with that title; null when there is none.
const DeviceParam* FindParam(const std::vector<DeviceParamGroup>& groups, const std::string& name);
// The value of the parameter with that title, when it is an int.
bool FindIntParam(const std::vector<DeviceParamGroup>& groups, const std::string& name, int* value);

bool SaveDeviceParams(Database& db, const std::vector<DeviceParamGroup>& groups);
std::vector<DeviceParam> LoadDeviceParams(Database& db);

// The `device_param` reply array.
cJSON* DeviceParamsToJson(const std::vector<DeviceParamGroup>& groups);
// The `device_param` request array: objects with name and value.
std::vector<DeviceParam> DeviceParamsFromJson(const cJSON* request);
