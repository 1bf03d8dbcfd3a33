// Feeds arbitrary bytes to the request reader, as a REST connection would.
#include <cstddef>
#include <cstdint>

#include "core/net/HttpRequest.h"
#include "core/net/RequestPolicy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HttpRequestReader reader(4096, [](HttpRequest& r, std::vector<uint8_t>&) {
        ConnectSettings settings;
        CheckRequest(r, settings);
    });
    // Split at the first byte's value so the split points vary too.
    size_t cut = size ? data[0] % (size + 1) : 0;
    if (reader.Feed(data, cut)) reader.Feed(data + cut, size - cut);
    HttpRequest r;
    ParseRequest(std::string_view(reinterpret_cast<const char*>(data), size), &r);
    return 0;
}
