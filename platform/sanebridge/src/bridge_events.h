// The bridge's one event path to the host.
#pragma once

#include "event_sink.h"

namespace sanebridge {

using vscanner::EventSink;

EventSink& Events();

}  // namespace sanebridge
