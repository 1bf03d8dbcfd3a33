// RAII over JzBase locks.
#pragma once

#include "JzBase.h"

// Owns a JzLock for its lifetime.
class JzLockOwner {
  public:
    JzLockOwner() { JzBase_CreateLock(&lock_); }
    ~JzLockOwner() { JzBase_DestroyLock(lock_); }
    JzLockOwner(const JzLockOwner&) = delete;
    JzLockOwner& operator=(const JzLockOwner&) = delete;
    JzLock get() const { return lock_; }

  private:
    JzLock lock_ = nullptr;
};

// Holds a JzLock for a scope.
class JzLockGuard {
  public:
    explicit JzLockGuard(JzLock lock) : lock_(lock) { JzBase_EnterLock(lock_); }
    explicit JzLockGuard(const JzLockOwner& owner) : JzLockGuard(owner.get()) {}
    ~JzLockGuard() { JzBase_LeaveLock(lock_); }
    JzLockGuard(const JzLockGuard&) = delete;
    JzLockGuard& operator=(const JzLockGuard&) = delete;

  private:
    JzLock lock_;
};
