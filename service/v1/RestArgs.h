// Reading the parameters of a REST request: (name, value) pairs from the
// query or a URL-encoded form body, the integer-by-text rule, and the
// settings and upload records sent as JSON text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/net/HttpRequest.h"
#include "v1/LegacyParams.h"
#include "v1/ManagerV1.h"

namespace ver_1 {

class RestArgs {
  public:
    RestArgs() = default;
    explicit RestArgs(HttpPairs pairs) : pairs_(std::move(pairs)) {}

    // The value of the first pair with exactly this name; empty when absent.
    std::string Text(std::string_view name) const;
    int Integer(std::string_view name) const;
    // Every value of this name, in order.
    std::vector<std::string> All(std::string_view name) const;
    // True unless the value is exactly "false" (absent means true).
    bool Horizontal(std::string_view name) const;

  private:
    HttpPairs pairs_;
};

// Leading white space, one optional sign, then decimal digits up to the first
// other character; no digits gives 0. Saturates at the int range.
int IntegerByText(std::string_view text);

// The settings record from the "params" JSON text: defaults first, then every
// member read as given (a missing or mistyped member gives false, 0 or empty;
// the upload fields keep their defaults unless an "upload" object is there).
LegacyParams ParamsFromJson(std::string_view json);
// The pack upload record from the "formDataString" JSON text.
LegacyUpload UploadFromJson(std::string_view json);
// The "pid" member of a JSON text; empty when absent or unparsable.
std::string PidFromJson(std::string_view json);

}  // namespace ver_1
