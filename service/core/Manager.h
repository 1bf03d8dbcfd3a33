// Base of the protocol managers: the state a protocol's commands work on.
// Only the service thread calls a manager, except where a manager says so.
#pragma once

class Manager {
  public:
    virtual ~Manager() = default;
};
