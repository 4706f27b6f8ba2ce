// SPDX-License-Identifier: GPL-2.0-or-later
// The main of every unit-test program: GoogleTest's own, with every unit's state put back
// before each test, so that the tests of a program pass run together in one process as
// they do one process each.
#include <gtest/gtest.h>

#include "runtime/core/threads.h"
#include "tests/support/runtime_fixture.h"

namespace {

class runtime_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*test*/) override { reset_runtime_for_tests(); }
#if !defined(__EMSCRIPTEN__)
    // The threads a test started are joined before the process ends, so that none is left
    // behind unjoined (ThreadSanitizer reports such a thread as leaked). The browser build
    // has no exceptions, by which the stop takes the threads out: its programs that start
    // threads run one process per test instead.
    void OnTestProgramEnd(const ::testing::UnitTest& /*tests*/) override {
        stop_runtime_threads_for_tests();
    }
#endif
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new runtime_reset);
    return RUN_ALL_TESTS();
}
