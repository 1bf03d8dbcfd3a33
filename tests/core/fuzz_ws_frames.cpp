// Feeds arbitrary bytes to the WebSocket frame decoder in two receives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/websocket/WebSocketFrames.h"

namespace {

struct NullSink : FrameDecoder::Sink {
    void OnPing() override {}
    bool OnMessage(std::vector<uint8_t>&&) override { return true; }
    void OnClose(uint16_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FrameDecoder decoder(1 << 16);
    NullSink sink;
    size_t cut = size ? data[0] % (size + 1) : 0;
    if (decoder.Feed(data, cut, sink)) decoder.Feed(data + cut, size - cut, sink);
    return 0;
}
