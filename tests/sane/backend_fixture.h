// Each test starts from a fresh fake driver and leaves no backend context
// behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fake_scanner.h"
#include "jzsane.h"

class BackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sane_jzsane_exit();
        fake_scanner::reset();
    }
    void TearDown() override { sane_jzsane_exit(); }

    static fake_scanner::State& driver() { return fake_scanner::state(); }

    static bool logged(const std::string& line) {
        const auto& log = fake_scanner::state().log;
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // Opens one device with plain init (no event callback).
    SANE_Handle open_plain(const char* name = "dev") {
        EXPECT_EQ(sane_jzsane_init(nullptr, nullptr), SANE_STATUS_GOOD);
        SANE_Handle h = nullptr;
        EXPECT_EQ(sane_jzsane_open(name, &h), SANE_STATUS_GOOD);
        return h;
    }

    // Opens one device after init_ex (the host takes pages as events).
    SANE_Handle open_with_events(const char* name = "dev") {
        EXPECT_EQ(sane_jzsane_init_ex(nullptr, &ignore_event, nullptr), SANE_STATUS_GOOD);
        SANE_Handle h = nullptr;
        EXPECT_EQ(sane_jzsane_open(name, &h), SANE_STATUS_GOOD);
        return h;
    }

    static int ignore_event(SANE_Handle, int, void*, unsigned int*, void*) { return 0; }
};
